// Frames of the PC text screen as ANSI escape codes. The encoder keeps a
// copy of what it last sent and sends only the cells that differ: a cursor
// move only where a row changes or cells are skipped, colour codes only
// where they change. It knows nothing of terminals beyond their size, and
// shows the part of the screen that the view (view.h) picks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/pc/front_end.h"
#include "platform/terminal/view.h"

// A whole frame at worst fits: a move, both colours in 24 bits and three
// bytes of UTF-8 for every cell, well under this.
enum { ANSI_FRAME_SIZE = 128 * 1024 };

// Colours back to the terminal's own, autowrap on, cursor shown.
inline constexpr char ansi_reset_string[] = "\x1b[0m\x1b[?7h\x1b[?25h";

// How the terminal shows the frames.
struct AnsiView {
    bool utf8;       // UTF-8 glyphs; else ASCII stand-ins
    bool truecolour; // the exact VGA colours in 24 bits
    int columns;     // the terminal's size in cells
    int rows;
    bool palette256 = false; // else the xterm-256 entries nearest them; else the 16 ANSI ones
};

// The xterm-256 entries that stand for the PC's colours 0 to 15: the
// nearest of entries 16 to 255 (the colour cube and the grey ramp, which
// every such terminal sets alike), never the first 16, which are the
// terminal's own idea of the named colours.
inline constexpr uint8_t ansi_palette256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                                240, 63, 83, 87, 203, 207, 227, 231};

// What the terminal is known to show and be set to. -1 is unknown and
// forces a send.
struct AnsiEncoder {
    uint8_t shown[FRONT_COLUMNS * FRONT_ROWS * 2]; // the cells as last sent
    uint8_t shown_mode;
    ViewPlace shown_place; // the part of the screen on the terminal
    bool shown_valid;      // false: the next frame sends every cell
    int column, row;
    int cursor_on;
    int foreground, background, blink; // colour text
    int mono;                          // monochrome rendition
};

// Nothing of the terminal's state is known: the next frame is whole.
void ansi_forget(AnsiEncoder *encoder);

// Encodes what changed since the last frame into out (ANSI_FRAME_SIZE
// bytes) and answers the length; 0 when the terminal already shows it.
// Only the frame's damage spans are compared, unless the whole terminal is
// drawn again (the first frame, a new mode, view or place on the screen,
// after ansi_forget).
size_t ansi_encode(AnsiEncoder *encoder, const FrontFrame *frame, const AnsiView *view, char *out);
