#include "image/colour_table.h"

#include <string.h>

Palette palette;

bool read_palette(DosStream *stream) {
    uint8_t table[768];
    memset(&palette, 0, sizeof palette);
    if (stream_seek_end(stream, -768) != 0) return false;
    const size_t got = stream_read(stream, table, sizeof table);
    uint8_t *out = &palette.entries[0].red;
    for (size_t i = 0; i < got; ++i)
        out[i] = static_cast<uint8_t>(table[i] >> 2);
    return got == sizeof table;
}
