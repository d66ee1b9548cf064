// The web page as a front-end of the PC model: the text page drawn with the
// PC's own font on the page's canvas, the page's keys and clicks as the
// keyboard.
#pragma once
#include "platform/pc/front_end.h"

// The page hands over a key event (a set-1 scan code) or a click.
extern "C" void tinvex_key(int scan_code);
extern "C" void tinvex_click();
// The run's key wait ends as with a click: now, or as soon as the run gets
// there; forgotten when the run ends without one.
extern "C" void tinvex_end_wait();
// A page of 80x25 cells (character, attribute) that the page fills and
// shows while no run holds the screen.
extern "C" uint8_t *tinvex_still_cells();
extern "C" void tinvex_show_still();
