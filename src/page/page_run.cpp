#include "page/page_run.h"

#include <stdio.h>
#include <string.h>

#include "driver/run.h"
#include "image/colour_table.h"
#include "image/palette_file.h"
#include "image/pcx_header.h"
#include "page/palette_formats.h"
#include "platform/files.h"
#include "platform/offer.h"

namespace {

uint8_t file_bytes[PALETTE_FILE_SIZE];
// Names, size, saved or not, count and 256 indices of up to 4 digits.
char result[2 * NAME_SIZE + 64 + 256 * 4];
char text[PALETTE_FORMAT_SIZE];
uint8_t adobe[ADOBE_TABLE_SIZE];
bool offered;

// The palette file's bytes exactly as the run left them on disk.
void offer_palette_file() {
    DosStream *stream = stream_open(pal_name);
    if (!stream) return;
    const size_t size = stream_read(stream, file_bytes, sizeof file_bytes);
    const bool whole = stream_getc(stream) < 0 && !stream->failed;
    stream_close(stream);
    if (whole) offer_file(pal_name, file_bytes, size);
}

// Room for any stem with the longest suffix, "-jasc.pal".
void offer_text(const char *stem, const char *suffix, int length) {
    char name[NAME_SIZE + sizeof "-jasc.pal"];
    snprintf(name, sizeof name, "%s%s", stem, suffix);
    if (length >= 0) offer_file(name, text, static_cast<size_t>(length));
}

// Whether the run left a palette file under that name.
int palette_saved(const char *path) {
    const int handle = dos_open_read(path);
    if (handle < 0) return 0;
    dos_close(handle);
    return 1;
}

} // namespace

const char *page_result() {
    result[0] = '\0';
    if (sorted.count < 1) return result;
    // Width and height as the screen shows them, summed in 16 bits.
    int length = snprintf(result, sizeof result, "%s\n%s\n%d\n%d\n%d\n", pcx_name, pal_name,
                          static_cast<int16_t>(pcx_header.xmax + 1),
                          static_cast<int16_t>(pcx_header.ymax + 1), palette_saved(pal_name));
    for (int i = 0; i < sorted.count && length > 0; ++i) {
        const int n = snprintf(result + length, sizeof result - static_cast<size_t>(length),
                               i ? " %d" : "%d", sorted.values[i]);
        length = n < 0 || static_cast<size_t>(n) >= sizeof result - static_cast<size_t>(length)
                     ? -1
                     : length + n;
    }
    return result;
}

bool offer_results() {
    // A palette file on the page's disk is this run's: the disk is emptied
    // before each run, and a run that cannot read its image writes none.
    if (offered || sorted.count < 1 || !palette_saved(pal_name)) return false;
    offered = true;
    offer_palette_file();
    // The run has read the colour table; a completed run read it whole.
    const ColourTable *table = &colour_table;
    char stem[NAME_SIZE];
    snprintf(stem, sizeof stem, "%s", pal_name);
    if (char *dot = strchr(stem, '.')) *dot = '\0';
    offer_text(stem, ".gpl", format_gimp_palette(table, &sorted, stem, text, sizeof text));
    offer_text(stem, "-jasc.pal", format_jasc_palette(table, &sorted, text, sizeof text));
    const int act = format_adobe_table(table, &sorted, adobe, sizeof adobe);
    char act_name[NAME_SIZE + 8];
    snprintf(act_name, sizeof act_name, "%s.act", stem);
    if (act > 0) offer_file(act_name, adobe, static_cast<size_t>(act));
    offer_text(stem, ".hex", format_hex_list(table, &sorted, text, sizeof text));
    return true;
}

bool offer_picture(const char *stem, const uint8_t *table, int entries, const uint8_t *used) {
    make_names(stem);
    memset(&colour_table, 0, sizeof colour_table);
    const int kept = entries < 0 ? 0 : entries > 256 ? 256 : entries;
    memcpy(colour_table.rgb, table, static_cast<size_t>(kept) * 3);
    // The palette file's values, as the program derives them from a table it read.
    for (int i = 0; i < 256; ++i) {
        six_bit_palette.entries[i] = {static_cast<uint8_t>(colour_table.rgb[i][0] >> 2),
                                      static_cast<uint8_t>(colour_table.rgb[i][1] >> 2),
                                      static_cast<uint8_t>(colour_table.rgb[i][2] >> 2)};
    }
    // Entry 0 always, then the used ones in index order, as sort_used lists them.
    sorted.count = 0;
    for (int i = 0; i < 256; ++i) {
        if (i == 0 || used[i]) sorted.values[sorted.count++] = static_cast<int16_t>(i);
    }
    offered = false;
    if (!write_palette_file(pal_name)) {
        sorted.count = 0;
        return false;
    }
    return offer_results();
}

int run_page(const char *name) {
    // Only a run that got as far as its list has a result.
    sorted.count = 0;
    offered = false;
    char arg[NAME_SIZE];
    snprintf(arg, sizeof arg, "%s", name);
    char program[] = "tinvex";
    char *argv[] = {program, arg, nullptr};
    const int status = run_program(2, argv);
    if (status == 0) offer_results();
    return status;
}
