// The compacted palette text file.
#pragma once
#include <stdint.h>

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

// Writes the palette file; answers false if it could not be written whole
// (the old file, if any, is then left as it was).
bool write_palette_file(const char *pal_name);
