// The BIOS video services and the text buffer of a real PC.
#include "platform/dos/dos_calls.h"
#include "platform/video.h"

enum : uint16_t {
    BIOS_DATA = 0x0040,
    VIDEO_MODE = 0x0049,
    COLOUR_TEXT = 0xB800,
    MONO_TEXT = 0xB000
};
enum : int32_t { PAGE_BYTES = 80 * 25 * 2 };

uint8_t bios_video_mode() {
    return far_load(BIOS_DATA, VIDEO_MODE);
}

void video_store(uint16_t segment, uint16_t offset, const uint8_t *bytes, uint16_t size) {
    // Only the visible page of the current mode is written: a stray address
    // must not reach the memory around it.
    const uint16_t page = bios_video_mode() == 7 ? MONO_TEXT : COLOUR_TEXT;
    const int32_t start = (int32_t{segment} - page) * 16 + offset;
    int32_t first = start < 0 ? -start : 0;
    int32_t last = PAGE_BYTES - start;
    if (last > size) last = size;
    for (int32_t i = first; i < last; ++i)
        far_store(page, static_cast<uint16_t>(start + i), bytes[i]);
}

uint16_t bios_read_cell() {
    Registers r = {0x0800, 0, 0, 0, 0, 0};
    bios_video_call(r);
    return r.ax;
}

void bios_write_cell(uint8_t character, uint8_t attribute, uint16_t count) {
    if (count == 0) return;
    Registers r = {static_cast<uint16_t>(0x0900 | character), attribute, count, 0, 0, 0};
    bios_video_call(r);
}
