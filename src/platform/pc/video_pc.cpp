// The BIOS video services and the text buffer of the PC model.
#include <string.h>

#include "platform/pc/pc_clock.h"
#include "platform/pc/pc_model.h"
#include "platform/video.h"

uint8_t bios_video_mode() {
    pc_model_ready();
    return pc_model.video_mode;
}

// The model has no other mode than 80x25 text, colour or monochrome: there is
// nothing to switch or give back.
void video_take_screen() {}

void video_give_back_screen() {}

void video_store(uint16_t segment, uint16_t offset, const uint8_t *bytes, uint16_t size) {
    pc_model_ready();
    // The adapter decodes physical addresses: only the window of the current
    // mode holds the page, and a store to the other one reaches nothing.
    const uint16_t page = pc_model.video_mode == 7 ? MONO_TEXT_SEGMENT : COLOUR_TEXT_SEGMENT;
    const int32_t start = (int32_t{segment} - page) * 16 + offset;
    int32_t first = start < 0 ? -start : 0;
    int32_t last = TEXT_BUFFER_SIZE - start; // one past the last byte that fits
    if (last > size) last = size;
    if (first >= last) return;
    memcpy(pc_model.text + start + first, bytes + first, static_cast<size_t>(last - first));
    pc_changed(static_cast<int>(start + first), static_cast<int>(start + last));
}

namespace {

int cursor_at() {
    return (pc_model.cursor_row * SCREEN_COLUMNS + pc_model.cursor_column) * 2;
}

} // namespace

uint16_t bios_read_cell() {
    pc_model_ready();
    const int at = cursor_at();
    return static_cast<uint16_t>(pc_model.text[at] | pc_model.text[at + 1] << 8);
}

void bios_write_cell(uint8_t character, uint8_t attribute, uint16_t count) {
    pc_model_ready();
    // Like the BIOS, a long count runs on through the following rows; it
    // stops at the end of the page.
    if (count == 0) return;
    const int start = cursor_at();
    int at = start;
    for (; count > 0 && at < TEXT_BUFFER_SIZE; --count, at += 2) {
        pc_model.text[at] = character;
        pc_model.text[at + 1] = attribute;
    }
    pc_changed(start, at);
}
