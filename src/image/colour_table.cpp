#include "image/colour_table.h"

#include <string.h>

ColourTable colour_table;
SixBitPalette six_bit_palette;

bool read_colour_table(DosStream *stream) {
    memset(&colour_table, 0, sizeof colour_table);
    memset(&six_bit_palette, 0, sizeof six_bit_palette);
    if (stream_seek_end(stream, -COLOUR_TABLE_SIZE) != 0) return false;
    const size_t got = stream_read(stream, colour_table.rgb, sizeof colour_table.rgb);
    if (got != sizeof colour_table.rgb || stream->failed) {
        memset(&colour_table, 0, sizeof colour_table);
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        six_bit_palette.entries[i].red = static_cast<uint8_t>(colour_table.rgb[i][0] >> 2);
        six_bit_palette.entries[i].green = static_cast<uint8_t>(colour_table.rgb[i][1] >> 2);
        six_bit_palette.entries[i].blue = static_cast<uint8_t>(colour_table.rgb[i][2] >> 2);
    }
    return true;
}

int read_table_marker(DosStream *stream) {
    if (stream_seek_end(stream, -COLOUR_TABLE_SIZE - 1) != 0) return -1;
    const int marker = stream_getc(stream);
    return stream->failed ? -1 : marker;
}
