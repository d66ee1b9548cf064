// The text-console library on the PC model. Its cursor is the BIOS cursor.
#include <string.h>

#include "platform/console.h"
#include "platform/pc/pc_clock.h"
#include "platform/pc/pc_model.h"

namespace {

void blank_cells(int from, int to) {
    for (int at = from; at < to; at += 2) {
        pc_model.text[at] = ' ';
        pc_model.text[at + 1] = pc_model.attribute;
    }
}

} // namespace

void console_clear() {
    pc_model_ready();
    blank_cells(0, TEXT_BUFFER_SIZE);
    pc_model.cursor_column = 0;
    pc_model.cursor_row = 0;
    pc_changed(0, TEXT_BUFFER_SIZE);
}

void console_cursor_shape(CursorShape shape) {
    pc_model_ready();
    pc_model.cursor_visible = shape != CURSOR_NONE;
    pc_changed(0, 0);
}

void console_set_foreground(uint8_t colour) {
    pc_model_ready();
    pc_model.attribute = static_cast<uint8_t>((pc_model.attribute & 0xF0) | (colour & 0x0F));
}

void console_set_background(uint8_t colour) {
    pc_model_ready();
    pc_model.attribute = static_cast<uint8_t>((pc_model.attribute & 0x8F) | (colour & 0x07) << 4);
}

void console_set_attribute(uint8_t attribute) {
    pc_model_ready();
    pc_model.attribute = attribute;
}

uint8_t console_attribute() {
    pc_model_ready();
    return pc_model.attribute;
}

int console_column() {
    pc_model_ready();
    return pc_model.cursor_column + 1;
}

int console_row() {
    pc_model_ready();
    return pc_model.cursor_row + 1;
}

void console_move(int column, int row) {
    pc_model_ready();
    if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
    pc_model.cursor_column = static_cast<uint8_t>(column - 1);
    pc_model.cursor_row = static_cast<uint8_t>(row - 1);
    pc_changed(0, 0);
}

void console_put_char(uint8_t character) {
    pc_model_ready();
    const int at = (pc_model.cursor_row * SCREEN_COLUMNS + pc_model.cursor_column) * 2;
    pc_model.text[at] = character;
    pc_model.text[at + 1] = pc_model.attribute;
    if (++pc_model.cursor_column == SCREEN_COLUMNS) {
        pc_model.cursor_column = 0;
        if (pc_model.cursor_row + 1 < SCREEN_ROWS) {
            ++pc_model.cursor_row;
        } else {
            // The last row is full: everything moves up one row.
            const int row_bytes = SCREEN_COLUMNS * 2;
            memmove(pc_model.text, pc_model.text + row_bytes, TEXT_BUFFER_SIZE - row_bytes);
            blank_cells(TEXT_BUFFER_SIZE - row_bytes, TEXT_BUFFER_SIZE);
            pc_changed(0, TEXT_BUFFER_SIZE);
            return;
        }
    }
    pc_changed(at, at + 2);
}
