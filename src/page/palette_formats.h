// The used colours in the formats other paint programs read, with the
// colour table's own 8-bit values (not the 6-bit ones of the palette file)
// and in the palette file's order. Each writer fills a buffer and answers
// its length, or -1 when the buffer is too small; none does any I/O.
#pragma once
#include <stdint.h>

#include "image/colour_table.h"
#include "image/palette_file.h"

// Room for the largest of them: 256 GIMP lines of "255 255 255\tIndex 255\n".
// An Adobe table is a colour table's 256 triples, then two 16-bit words.
enum { PALETTE_FORMAT_SIZE = 8192, ADOBE_TABLE_SIZE = COLOUR_TABLE_SIZE + 4 };

// GIMP palette (.gpl): magic line, name, columns, then "R G B\tname" lines
// ending in LF; each colour is named after its index in the image.
int format_gimp_palette(const ColourTable *table, const SortedColours *colours, const char *name,
                        char *out, int size);
// JASC-PAL: "JASC-PAL", "0100", the count, then "R G B" lines, all ending
// in CR LF.
int format_jasc_palette(const ColourTable *table, const SortedColours *colours, char *out,
                        int size);
// Adobe colour table (.act): 256 RGB triples, unused ones zero, then the
// count and the transparent index (none: 0xFFFF) as big-endian 16-bit words.
int format_adobe_table(const ColourTable *table, const SortedColours *colours, uint8_t *out,
                       int size);
// A .hex list: one "rrggbb" line per colour in lower case, ending in LF.
int format_hex_list(const ColourTable *table, const SortedColours *colours, char *out, int size);
