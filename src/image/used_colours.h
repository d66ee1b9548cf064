// The pass over the run-length data that notes every palette index used.
#pragma once
#include <stdint.h>

#include "image/pcx_header.h"
#include "platform/files.h"

struct ScanCounters {
    int32_t total;   // pixels the scan covers
    int32_t counter; // pixels counted so far
};

// Distinct indices in the order first met; entry 0 is always 0.
struct UsedColours {
    int16_t values[256];
    int16_t count;
    uint8_t seen[256]; // seen[v] != 0 when v is in values: O(1) look-up
};

extern ScanCounters scan_counters;
extern UsedColours used_colours;

// Empties the list and the counters (the start of a run).
void reset_scan();

// The geometry of the scan as the header gives it.
struct ScanGeometry {
    int32_t total;
    int32_t line_bytes; // bytes per scan line when lines are padded, else 0
    int32_t width;      // pixels per line that are not padding
};
ScanGeometry scan_geometry(const PcxHeader *header);

// Reads one item: a single pixel (length 1), or a run, its marker and its
// value byte. Answers false at the end of the file, also for a marker with
// no value byte after it, which registers nothing.
inline bool read_item(DosStream *stream, int32_t *length, int *value) {
    const int byte = stream_getc(stream);
    if (byte < 0) return false;
    *length = 1;
    *value = byte;
    if (byte < 0xC0) return true;
    *length = byte - 0xC0;
    *value = stream_getc(stream);
    return *value >= 0;
}

// Scans the image data from the stream's position (just behind the header)
// until the counter reaches the total or the file ends. The fast scan where
// the target has one, else the plain one.
void scan_image(DosStream *stream);

// The scan one item at a time, a byte at a time through the stream: the
// reference for the fast scan and the one a small target runs.
void scan_image_plain(DosStream *stream);

// Adds a value to the list if it is not there yet; no progress report.
void note_colour(int16_t value);

// Notes a value if new, then reports progress for the item.
void register_colour(int16_t value);
