#include "image/palette_file.h"

#include <stdio.h>

#include "image/colour_table.h"
#include "image/scan.h"
#include "platform/files.h"

SortedColours sorted;

void sort_used() {
    // A selection by bounds: each step takes the smallest entry above the last.
    sorted.count = used_colours.count;
    if (sorted.count < 1) return;
    sorted.values[0] = used_colours.values[0];
    for (int i = 1; i < sorted.count; ++i) {
        int16_t bound = 255;
        for (int j = 0; j < used_colours.count; ++j) {
            const int16_t v = used_colours.values[j];
            if (sorted.values[i - 1] < v && v < bound) bound = v;
        }
        sorted.values[i] = bound;
    }
}

namespace {

const char file_head[] = "NeoPaint Palette File\n(C)1992-94 NeoSoft Corp.\n256\n";
// Each line gains a CR in the file; a colour line's terminator stands for its LF.
static_assert(sizeof file_head - 1 + 3 + 256 * (sizeof "63 63 63" + 1) == PALETTE_FILE_SIZE);
// The file services rewrite no larger file in place.
static_assert(int{PALETTE_FILE_SIZE} <= int{TEXT_FILE_LIMIT});

} // namespace

int format_palette_file(char *text, int size) {
    int length = snprintf(text, static_cast<size_t>(size), "%s", file_head);
    for (int i = 0; i < sorted.count && length < size; ++i) {
        const SixBitEntry &entry = six_bit_palette.entries[sorted.values[i] & 0xFF];
        length += snprintf(text + length, static_cast<size_t>(size - length), "%d %d %d\n",
                           entry.red, entry.green, entry.blue);
    }
    return length < size ? length : -1;
}

bool write_palette_file(const char *pal_name, const FileStamp *image) {
    // The whole text is made before the file is touched.
    static char text[PALETTE_FILE_SIZE];
    if (format_palette_file(text, sizeof text) < 0) return false;
    DosStream *stream = stream_open_text(pal_name, image);
    if (!stream) return false;
    stream_write_text(stream, text);
    return stream_close(stream) == 0;
}
