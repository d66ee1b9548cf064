// The 256-entry colour table in the last 768 bytes of the file.
#pragma once
#include <stdint.h>

#include "platform/files.h"

struct PaletteEntry {
    uint8_t red, green, blue; // 0 to 63
};
struct Palette {
    PaletteEntry entries[256];
};

extern Palette palette;

// Fills the palette from the last 768 bytes, each byte shifted right by 2.
// Answers false when the file is too short to hold the table.
bool read_palette(DosStream *stream);
