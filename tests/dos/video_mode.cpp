// VIDMODE.COM [MODE [ROWS [PAGE]]]: sets the video mode MODE (hexadecimal:
// interrupt 10h function 00h, or 4F02h for a VESA mode of 100h and up), for
// ROWS of 43 or 50 the 8x8 font (function 11h), and the display page PAGE
// (function 05h). With no argument it prints the mode, columns and rows that
// the BIOS data area holds, and the page and the VESA mode where they are
// not 0. The video mode tests run TINVEX.COM between the two.
// VIDMODE.COM KEYS prints the BIOS keyboard flags (0040:0017 and 0040:0018);
// VIDMODE.COM KEYS WAIT waits until a Shift, Ctrl or Alt is down.
#include <stdio.h>

#include "platform/dos/dos_calls.h"
#include "platform/interrupts.h"

namespace {

int parse(const char *text, int base) {
    int value = 0;
    for (; *text; ++text) {
        int digit = -1;
        if (*text >= '0' && *text <= '9') digit = *text - '0';
        if (*text >= 'a' && *text <= 'f') digit = *text - 'a' + 10;
        if (*text >= 'A' && *text <= 'F') digit = *text - 'A' + 10;
        if (digit < 0 || digit >= base) return -1;
        value = value * base + digit;
    }
    return value;
}

uint16_t vesa_mode() {
    Registers r = {0x4F03, 0, 0, 0, 0, 0};
    bios_video_call(r);
    return r.ax == 0x004F && (r.bx & 0x3FFF) >= 0x100 ? static_cast<uint16_t>(r.bx & 0x3FFF) : 0;
}

bool same(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

int keys(int argc, char **argv) {
    if (argc > 2 && same(argv[2], "wait")) {
        while ((far_load(0x40, 0x17) & 0x0F) == 0)
            wait_for_interrupt();
        return 0;
    }
    printf("flags %02X %02X\n", far_load(0x40, 0x17), far_load(0x40, 0x18));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && same(argv[1], "keys")) return keys(argc, argv);
    if (argc < 2) {
        const uint8_t last_row = far_load(0x40, 0x84);
        printf("mode %02Xh, %d columns, %d rows", far_load(0x40, 0x49), far_load(0x40, 0x4A),
               last_row == 0 ? 25 : last_row + 1);
        if (far_load(0x40, 0x62) != 0) printf(", page %d", far_load(0x40, 0x62));
        if (vesa_mode() != 0) printf(", VESA mode %03Xh", vesa_mode());
        printf("\n");
        return 0;
    }
    const int mode = parse(argv[1], 16);
    const int rows = argc > 2 ? parse(argv[2], 10) : 25;
    const int page = argc > 3 ? parse(argv[3], 10) : 0;
    if (mode < 0 || (mode > 0x13 && mode < 0x100) || rows < 0 || page < 0 || page > 7) return 2;
    if (mode >= 0x100) {
        Registers r = {0x4F02, static_cast<uint16_t>(mode), 0, 0, 0, 0};
        bios_video_call(r);
        if (r.ax != 0x004F) return 3;
    } else {
        Registers r = {static_cast<uint16_t>(mode), 0, 0, 0, 0, 0};
        bios_video_call(r);
    }
    if (rows > 25) {
        Registers font = {static_cast<uint16_t>(rows >= 43 ? 0x1112 : 0x1111), 0, 0, 0, 0, 0};
        bios_video_call(font);
    }
    if (page > 0) {
        Registers r = {static_cast<uint16_t>(0x0500 | page), 0, 0, 0, 0, 0};
        bios_video_call(r);
    }
    return 0;
}
