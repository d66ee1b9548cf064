// Framed windows and bevelled boxes.
#pragma once
#include <stdint.h>

void print_centred(int x1, int x2, int row, int fg, int bg, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
void draw_window(int x1, int y1, int x2, int y2, const char *title);
void set_colours(int fg, int bg);
void print_coded(int column, int row, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void draw_box(int x1, int y1, int x2, int y2);
