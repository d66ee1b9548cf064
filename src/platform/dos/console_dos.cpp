// The text-console library on the BIOS: its cursor is the BIOS cursor of
// page 0, its attribute its own.
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/video.h"

enum { COLUMNS = 80, ROWS = 25 };

namespace {

uint8_t current_attribute = 0x07;

struct Position {
    int column, row; // from 0
};

Position cursor() {
    Registers r = {0x0300, 0, 0, 0, 0, 0};
    bios_video_call(r);
    return Position{r.dx & 0xFF, r.dx >> 8};
}

void set_cursor(int column, int row) {
    Registers r = {0x0200, 0, 0, static_cast<uint16_t>(row << 8 | column), 0, 0};
    bios_video_call(r);
}

// Scrolls the whole screen up by lines (0 blanks it all) in the attribute.
void scroll_up(uint8_t lines) {
    Registers r = {static_cast<uint16_t>(0x0600 | lines),
                   static_cast<uint16_t>(current_attribute << 8),
                   0x0000,
                   static_cast<uint16_t>((ROWS - 1) << 8 | (COLUMNS - 1)),
                   0,
                   0};
    bios_video_call(r);
}

} // namespace

void console_clear() {
    scroll_up(0);
    set_cursor(0, 0);
}

void console_cursor_shape(CursorShape shape) {
    // Start line with bit 5 set hides the cursor; the normal one is the
    // underline of the adapter's cell height.
    uint16_t lines = 0x2000;
    if (shape == CURSOR_NORMAL) lines = bios_video_mode() == 7 ? 0x0B0C : 0x0607;
    Registers r = {0x0100, 0, lines, 0, 0, 0};
    bios_video_call(r);
}

void console_set_foreground(uint8_t colour) {
    current_attribute = static_cast<uint8_t>((current_attribute & 0xF0) | (colour & 0x0F));
}

void console_set_background(uint8_t colour) {
    current_attribute = static_cast<uint8_t>((current_attribute & 0x8F) | (colour & 0x07) << 4);
}

void console_set_attribute(uint8_t attribute) {
    current_attribute = attribute;
}

uint8_t console_attribute() {
    return current_attribute;
}

int console_column() {
    return cursor().column + 1;
}

int console_row() {
    return cursor().row + 1;
}

void console_move(int column, int row) {
    if (column < 1 || column > COLUMNS || row < 1 || row > ROWS) return;
    set_cursor(column - 1, row - 1);
}

void console_put_char(uint8_t character) {
    bios_write_cell(character, current_attribute, 1);
    Position at = cursor();
    if (++at.column == COLUMNS) {
        at.column = 0;
        if (at.row + 1 < ROWS)
            ++at.row;
        else
            scroll_up(1); // the last row is full: everything moves up one row
    }
    set_cursor(at.column, at.row);
}
