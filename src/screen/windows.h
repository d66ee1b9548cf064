// Framed windows and bevelled boxes.
#pragma once
#include <stdint.h>

// Formatted text (cut to the width) centred between columns x1 and x2;
// nothing when the span or the row is off the screen or the text is empty.
void print_centred(int x1, int x2, int row, int fg, int bg, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
// The blue and cyan title window with outer corners (x1, y1), (x2, y2) and
// a two-column shadow.
void draw_window(int x1, int y1, int x2, int y2, const char *title);
void set_colours(int fg, int bg);
// Prints through the console from (column, row): 0x03 c switches to colour
// code c, 0x06 a to attribute a; both are skipped in mode 7. Nothing is
// printed from a position off the screen.
void print_coded(int column, int row, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The bevelled grey box: frame from (x1, y1) to column x2 + 2, row y2;
// it covers x1 - 1 to x2 + 3, y1 - 1 to y2 + 1, and its shadow one more.
void draw_box(int x1, int y1, int x2, int y2);
