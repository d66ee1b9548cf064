// Which part of the PC screen a terminal shows. A large one shows it all at
// its top left; 80x24 rows 2 to 25; a smaller one follows the topmost window
// and says in its corner that the whole screen needs 80x25. Decided from
// the frame alone: nothing above the platform knows of it.
#pragma once
#include <stdint.h>

#include "platform/pc/front_end.h"

// The note's text, as PC cells in this attribute (black on light grey, or
// reverse video), where the view leaves out part of the screen.
inline constexpr char view_note_text[] = "The whole screen needs 80x25";
inline constexpr char view_short_note_text[] = "80x25";
inline constexpr uint8_t view_note_attribute = 0x70;

struct ViewPlace {
    int first_column; // the PC cell at the terminal's top left
    int first_row;
    const char *note; // null: none
    int note_column;  // the terminal's cell where it begins
    int note_row;
};

// The window a small view follows: the innermost frame of box-drawing
// lines on the page (a dialog drawn over a window is inside it or breaks
// its frame), in PC cells from 0, inclusive. False when there is none.
struct ViewWindow {
    int left, top, right, bottom;
};
bool view_topmost_window(const FrontFrame *frame, ViewWindow *window);

// The place for a terminal of columns x rows.
ViewPlace view_place(int columns, int rows, const FrontFrame *frame);
