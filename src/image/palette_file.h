// The compacted palette text file.
#pragma once
#include <stdint.h>

#include "platform/files.h"

// The largest palette file in bytes: the three header lines and 256 lines
// of "63 63 63", each line ending in CR LF.
enum { PALETTE_FILE_SIZE = 23 + 26 + 5 + 256 * 10 };

struct SortedColours {
    int16_t values[256];
    int16_t count;
};
extern SortedColours sorted;

// Puts the used indices in ascending order (0 first).
void sort_used();

// Formats the whole file into text (CR LF added by the stream). Answers the
// length, or -1 if it does not fit.
int format_palette_file(char *text, int size);

// Writes the palette file, never over the image stamped image (nullptr:
// none); answers false if it could not be written whole.
bool write_palette_file(const char *pal_name, const FileStamp *image = nullptr);
