#include "screen/cells.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/console.h"
#include "platform/video.h"

VideoContext video;

namespace {

const int columns = 80;
const int rows = 25;
const uint8_t mono_mode = 7;

char repeat_buffer[161];

bool on_screen(int column, int row) {
    return column >= 1 && column <= columns && row >= 1 && row <= rows;
}

} // namespace

void detect_video() {
    video.mode = bios_video_mode();
    video.segment = video.mode == mono_mode ? 0xB000 : 0xB800;
    video.offset = 0;
}

uint8_t text_attribute(int fg, int bg) {
    if (video.mode == mono_mode) {
        // A monochrome screen has no colours: only the highlighted text on
        // cyan keeps standing out, in reverse video.
        const bool highlight = (fg == 11 || fg == 15) && bg == 3;
        return highlight ? 0x70 : 0x07;
    }
    return static_cast<uint8_t>(bg * 16 + fg);
}

void print_at(int column, int row, int fg, int bg, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);

    const uint8_t attribute = text_attribute(fg, bg);
    const int64_t start = (int64_t{row} - 1) * columns + column - 1;
    const int64_t length = static_cast<int64_t>(strlen(text));
    // Only cells of the page are stored, so a stray position cannot reach
    // the memory around the text buffer.
    int64_t first = start < 0 ? -start : 0;
    int64_t last = columns * rows - start;
    if (last > length) last = length;
    if (first >= last) return;

    // Within the text now: a 64-bit count would cost the DOS build several
    // instructions a cell.
    uint8_t pairs[2 * sizeof text];
    int size = 0;
    for (int i = static_cast<int>(first); i < static_cast<int>(last); ++i) {
        pairs[size++] = static_cast<uint8_t>(text[i]);
        pairs[size++] = attribute;
    }
    video_store(video.segment, static_cast<uint16_t>(video.offset + (start + first) * 2), pairs,
                static_cast<uint16_t>(size));
}

const char *repeat_char(int n, uint8_t ch) {
    if (ch == 0 || n < 1) return "";
    if (n > 160) n = 160;
    memset(repeat_buffer, ch, static_cast<size_t>(n));
    repeat_buffer[n] = '\0';
    return repeat_buffer;
}

Cell read_cell(int column, int row) {
    // The console would ignore the move and read wherever the cursor is.
    if (!on_screen(column, row)) return Cell{0, 0};
    const int saved_column = console_column();
    const int saved_row = console_row();
    console_move(column, row);
    const uint16_t cell = bios_read_cell();
    console_move(saved_column, saved_row);
    return Cell{static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8)};
}

void recolour_cell(int column, int row, uint8_t attribute) {
    if (!on_screen(column, row)) return;
    // Read and written in one visit of the cursor.
    const int saved_column = console_column();
    const int saved_row = console_row();
    console_move(column, row);
    bios_write_cell(static_cast<uint8_t>(bios_read_cell() & 0xFF), attribute, 1);
    console_move(saved_column, saved_row);
}
