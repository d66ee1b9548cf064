// The BIOS video services and the text buffer of a real PC.
#include "platform/dos/dos_calls.h"
#include "platform/video.h"

enum : uint16_t {
    BIOS_DATA = 0x0040,
    EQUIPMENT = 0x0010,
    VIDEO_MODE = 0x0049,
    COLUMNS = 0x004A,
    LAST_ROW = 0x0084, // rows - 1; 0 where the BIOS (CGA, MDA) keeps no count
    ACTIVE_PAGE = 0x0062,
    COLOUR_TEXT = 0xB800,
    MONO_TEXT = 0xB000
};
enum : int32_t { PAGE_BYTES = 80 * 25 * 2 };

uint8_t bios_video_mode() {
    return far_load(BIOS_DATA, VIDEO_MODE);
}

namespace {

// The screen as the run found it: its mode and line count (when the run
// changed them), a VESA mode, and the display page.
struct FoundScreen {
    bool changed;
    uint8_t mode;
    uint8_t rows;
    uint16_t vesa_mode;
    uint8_t page;
};

FoundScreen found;

void set_mode(uint8_t mode) {
    Registers r = {mode, 0, 0, 0, 0, 0};
    bios_video_call(r);
}

void set_page(uint8_t page) {
    Registers r = {static_cast<uint16_t>(0x0500 | page), 0, 0, 0, 0, 0};
    bios_video_call(r);
}

// Interrupt 10h function 4F03h: the current VESA mode, or 0 where there is
// no VESA BIOS or the mode is a standard one. Bit 15 (the memory was not
// cleared) is not part of the mode.
uint16_t vesa_mode() {
    Registers r = {0x4F03, 0, 0, 0, 0, 0};
    bios_video_call(r);
    if (r.ax != 0x004F || (r.bx & 0x3FFF) < 0x100) return 0;
    return static_cast<uint16_t>(r.bx & 0x7FFF);
}

} // namespace

// The run draws on page 0 (the cell services and the buffer's address are
// page 0's): another page found active is put aside for the run and shown
// again after it, as it was.
void video_take_screen() {
    const uint8_t mode = bios_video_mode();
    const uint8_t columns = far_load(BIOS_DATA, COLUMNS);
    const uint8_t last_row = far_load(BIOS_DATA, LAST_ROW);
    const bool text_80 = mode == 2 || mode == 3 || mode == 7;
    found = FoundScreen{false, mode, static_cast<uint8_t>(last_row == 0 ? 25 : last_row + 1),
                        vesa_mode(), far_load(BIOS_DATA, ACTIVE_PAGE)};
    if (found.vesa_mode == 0 && text_80 && columns == 80 && found.rows == 25) {
        if (found.page != 0) set_page(0);
        return;
    }
    // Bits 4 and 5 of the equipment word are 11b with a monochrome adapter.
    const bool mono = mode == 7 || (far_load(BIOS_DATA, EQUIPMENT) & 0x30) == 0x30;
    set_mode(mono ? 7 : 3);
    found.changed = true;
}

void video_give_back_screen() {
    const bool changed = found.changed;
    found.changed = false;
    if (changed) {
        if (found.vesa_mode != 0) {
            // Function 4F02h; the picture itself is gone with the mode.
            Registers r = {0x4F02, found.vesa_mode, 0, 0, 0, 0};
            bios_video_call(r);
        } else {
            set_mode(found.mode);
            // 43 lines on an EGA and 50 on a VGA come from the 8x8 font, 28
            // on a VGA from the 8x14 font (interrupt 10h function 11h). Only
            // in a colour text mode: a graphics mode's rows (30 in 12h) come
            // with the mode, and a text font loaded there stripes the screen.
            if (found.mode <= 3 && found.rows > 25) {
                Registers r = {
                    static_cast<uint16_t>(found.rows >= 43 ? 0x1112 : 0x1111), 0, 0, 0, 0, 0};
                bios_video_call(r);
            }
        }
    }
    if (found.page != 0) set_page(found.page);
    found.page = 0;
}

void video_store(uint16_t segment, uint16_t offset, const uint8_t *bytes, uint16_t size) {
    // Only the visible page of the current mode is written: a stray address
    // must not reach the memory around it.
    const uint16_t page = bios_video_mode() == 7 ? MONO_TEXT : COLOUR_TEXT;
    const int32_t start = (int32_t{segment} - page) * 16 + offset;
    int32_t first = start < 0 ? -start : 0;
    int32_t last = PAGE_BYTES - start;
    if (last > size) last = size;
    if (first < last)
        far_copy(page, static_cast<uint16_t>(start + first), bytes + first,
                 static_cast<uint16_t>(last - first));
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
