// Screen cells: the text buffer written directly, with the mono fallback.
#pragma once
#include <stdint.h>

struct VideoContext {
    uint8_t mode;     // BIOS video mode; 7 is monochrome text
    uint16_t offset;  // text buffer address
    uint16_t segment; // 0xB000 in mode 7, else 0xB800
};

extern VideoContext video;

void detect_video();
uint8_t text_attribute(int fg, int bg);
void print_at(int column, int row, int fg, int bg, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
const char *repeat_char(int n, uint8_t ch);

struct Cell {
    uint8_t character;
    uint8_t attribute;
};
Cell read_cell(int column, int row);
void recolour_cell(int column, int row, uint8_t attribute);
