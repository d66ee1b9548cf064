// Placeholder until the screen cells land.
#include "screen/cells.h"

VideoContext video;
void detect_video() {}
uint8_t text_attribute(int fg, int bg) { return static_cast<uint8_t>(bg * 16 + fg); }
void print_at(int, int, int, int, const char *, ...) {}
const char *repeat_char(int, uint8_t) { return ""; }
Cell read_cell(int, int) { return Cell{0, 0}; }
void recolour_cell(int, int, uint8_t) {}
