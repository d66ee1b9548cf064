// Screen cells: the text buffer written directly, with the mono fallback.
// Positions are (column, row) from 1 on the 80x25 screen.
#pragma once
#include <stdint.h>

struct VideoContext {
    uint8_t mode;     // BIOS video mode; 7 is monochrome text
    uint16_t offset;  // text buffer address
    uint16_t segment; // 0xB000 in mode 7, else 0xB800
};

extern VideoContext video;

// Finds the text buffer of the current video mode; the mode is kept.
void detect_video();
// background * 16 + foreground; in mode 7 normal or reverse video.
uint8_t text_attribute(int fg, int bg);
// Formatted text (at most 255 characters) stored straight into the cells
// from (column, row) on; it runs on into the next row. Cells before the
// first or after the last of the screen are not written.
void print_at(int column, int row, int fg, int bg, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
// n copies of ch (n cut to 160) in one shared buffer that the next call
// overwrites; "" when n < 1 or ch is 0.
const char *repeat_char(int n, uint8_t ch);

struct Cell {
    uint8_t character;
    uint8_t attribute;
};
// Through the BIOS at the console cursor, which is put back. A position
// outside the screen reads as {0, 0} and is not recoloured.
Cell read_cell(int column, int row);
void recolour_cell(int column, int row, uint8_t attribute);
