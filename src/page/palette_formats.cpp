#include "page/palette_formats.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Appends formatted text at *length, which turns -1 once it no longer fits.
__attribute__((format(printf, 4, 5))) void append(char *out, int size, int *length,
                                                  const char *format, ...) {
    if (*length < 0) return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(out + *length, static_cast<size_t>(size - *length), format, args);
    va_end(args);
    *length = n < 0 || n >= size - *length ? -1 : *length + n;
}

const uint8_t *entry(const ColourTable *table, const SortedColours *colours, int i) {
    return table->rgb[colours->values[i] & 0xFF];
}

} // namespace

int format_gimp_palette(const ColourTable *table, const SortedColours *colours, const char *name,
                        char *out, int size) {
    int length = 0;
    append(out, size, &length, "GIMP Palette\nName: %s\nColumns: 16\n#\n", name);
    for (int i = 0; i < colours->count; ++i) {
        const uint8_t *rgb = entry(table, colours, i);
        append(out, size, &length, "%3d %3d %3d\tIndex %d\n", rgb[0], rgb[1], rgb[2],
               colours->values[i]);
    }
    return length;
}

int format_jasc_palette(const ColourTable *table, const SortedColours *colours, char *out,
                        int size) {
    int length = 0;
    append(out, size, &length, "JASC-PAL\r\n0100\r\n%d\r\n", colours->count);
    for (int i = 0; i < colours->count; ++i) {
        const uint8_t *rgb = entry(table, colours, i);
        append(out, size, &length, "%d %d %d\r\n", rgb[0], rgb[1], rgb[2]);
    }
    return length;
}

int format_adobe_table(const ColourTable *table, const SortedColours *colours, uint8_t *out,
                       int size) {
    if (size < ADOBE_TABLE_SIZE) return -1;
    memset(out, 0, COLOUR_TABLE_SIZE);
    for (int i = 0; i < colours->count; ++i)
        memcpy(out + i * 3, entry(table, colours, i), 3);
    uint8_t *words = out + COLOUR_TABLE_SIZE;
    words[0] = static_cast<uint8_t>(colours->count >> 8);
    words[1] = static_cast<uint8_t>(colours->count & 0xFF);
    words[2] = words[3] = 0xFF;
    return ADOBE_TABLE_SIZE;
}

int format_hex_list(const ColourTable *table, const SortedColours *colours, char *out, int size) {
    int length = 0;
    if (size > 0) out[0] = '\0';
    for (int i = 0; i < colours->count; ++i) {
        const uint8_t *rgb = entry(table, colours, i);
        append(out, size, &length, "%02x%02x%02x\n", rgb[0], rgb[1], rgb[2]);
    }
    return length;
}
