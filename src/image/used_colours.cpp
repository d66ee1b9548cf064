#include "image/used_colours.h"

#include <string.h>

#include "screen/progress.h"

ScanCounters scan_counters;
UsedColours used_colours;

void reset_scan() {
    memset(&used_colours, 0, sizeof used_colours);
    scan_counters.total = 0;
    scan_counters.counter = 0;
}

ScanGeometry scan_geometry(const PcxHeader *header) {
    // Each factor is formed in 16 bits, so 32767 + 1 wraps to -32768.
    int32_t width = static_cast<int16_t>(header->xmax + 1);
    int32_t height = static_cast<int16_t>(header->ymax + 1);
    ScanGeometry geometry = {width * height, 0, width};
    // Padded lines: the scan covers whole lines and skips their padding.
    if (width >= 1 && height >= 1 && header->bytes_per_line > width) {
        geometry.line_bytes = header->bytes_per_line;
        geometry.total = geometry.line_bytes * height;
    }
    return geometry;
}

void note_colour(int16_t value) {
    if (used_colours.seen[value & 0xFF]) return;
    used_colours.seen[value & 0xFF] = 1;
    used_colours.values[used_colours.count++] = value;
}

void register_colour(int16_t value) {
    note_colour(value);
    report_progress(scan_counters.counter, scan_counters.total);
}

void scan_image_plain(DosStream *stream) {
    const ScanGeometry geometry = scan_geometry(&pcx_header);
    scan_counters.total = geometry.total;
    note_colour(0);
    do {
        int32_t length;
        int value;
        if (!read_item(stream, &length, &value)) break;
        const int32_t start = scan_counters.counter;
        if (length >= 1) scan_counters.counter += length - 1;
        bool padding = false;
        if (geometry.line_bytes) {
            const int32_t column = start % geometry.line_bytes;
            padding = column >= geometry.width && column + length <= geometry.line_bytes;
        }
        if (padding)
            report_progress(scan_counters.counter, scan_counters.total);
        else
            register_colour(static_cast<int16_t>(value));
        if (length >= 1) scan_counters.counter += 1;
    } while (scan_counters.counter < scan_counters.total);
}
