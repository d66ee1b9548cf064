// The text-console library: one current attribute and one cursor, shared
// with the BIOS. Positions are (column, row) from 1 on the 80x25 screen.
#pragma once
#include <stdint.h>

enum CursorShape : uint8_t { CURSOR_NONE, CURSOR_NORMAL };

// Blanks the whole screen in the current attribute; cursor to (1, 1).
void console_clear();
void console_cursor_shape(CursorShape shape);
void console_set_foreground(uint8_t colour); // bits 0 to 3 of the attribute
void console_set_background(uint8_t colour); // bits 4 to 6
void console_set_attribute(uint8_t attribute);
uint8_t console_attribute();
int console_column();
int console_row();
// A position outside the screen is ignored.
void console_move(int column, int row);
// Writes at the cursor in the current attribute and advances; wraps at the
// right edge and scrolls at the bottom.
void console_put_char(uint8_t character);
