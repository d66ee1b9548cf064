// The image's colour table, its last 768 bytes, read once: the 8-bit
// values as stored, and the 6-bit palette derived from them that the
// palette file lists.
#pragma once
#include <stdint.h>

#include "platform/files.h"

// The table's bytes at the end of a 256-colour PCX image, and the marker
// byte that stands before them there.
enum { COLOUR_TABLE_SIZE = 768, COLOUR_TABLE_MARKER = 0x0C };

// The table as stored: red, green, blue per entry, 0 to 255.
struct ColourTable {
    uint8_t rgb[256][3];
};
static_assert(sizeof(ColourTable) == COLOUR_TABLE_SIZE);

// The same entries shifted right by 2, 0 to 63: the palette file's values.
struct SixBitEntry {
    uint8_t red, green, blue;
};
struct SixBitPalette {
    SixBitEntry entries[256];
};

extern ColourTable colour_table;
extern SixBitPalette six_bit_palette;

// Reads the last COLOUR_TABLE_SIZE bytes of the image into colour_table and
// derives six_bit_palette from them. Answers false (both left all 0) when
// the file is too short to hold the table or the read fails.
bool read_colour_table(DosStream *stream);

// The byte before the table (COLOUR_TABLE_MARKER in a 256-colour PCX), or
// -1 where the file has none or it cannot be read. Leaves the stream at an
// arbitrary position.
int read_table_marker(DosStream *stream);
