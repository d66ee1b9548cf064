// The image's colour table, its last 768 bytes, read once: the 8-bit
// values as stored, and the 6-bit palette derived from them that the
// palette file lists.
#pragma once
#include <stdint.h>

#include "platform/files.h"

// The table as stored: red, green, blue per entry, 0 to 255.
struct ColourTable {
    uint8_t rgb[256][3];
};

// The same entries shifted right by 2, 0 to 63: the palette file's values.
struct SixBitEntry {
    uint8_t red, green, blue;
};
struct SixBitPalette {
    SixBitEntry entries[256];
};

extern ColourTable colour_table;
extern SixBitPalette six_bit_palette;

// Reads the last 768 bytes of the image into colour_table and derives
// six_bit_palette from them. Answers false (both left all 0) when the file
// is too short to hold the table or the read fails.
bool read_colour_table(DosStream *stream);
