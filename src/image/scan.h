// The scan: one pass over the image's run-length data that lists every
// palette index the pixels use. doc/ARCHITECTURE.md ("The scan") tells its
// rules and how the fast scan keeps to them.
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

// How the scan tells of its progress: once the counter reaches next_report
// it calls report(counter, total), which answers the next count at which
// it wants to hear (INT32_MAX: never). Without a report there is none.
using ScanReport = int32_t (*)(int32_t counter, int32_t total);
struct ScanProgress {
    ScanReport report;
    int32_t next_report;
};

extern ScanCounters scan_counters;
extern UsedColours used_colours;
extern ScanProgress scan_progress;

// Empties the list and the counters, and reports from the first item on
// (the start of a run). The report stays connected.
void reset_scan();
void set_scan_report(ScanReport report);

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
// until the counter reaches the total or the file ends: the fast scan where
// the target has a step for it, else the plain one.
void scan_image(DosStream *stream);

// The rules item by item, a byte at a time through the stream: the
// reference that the fast scan is tested against.
void scan_image_plain(DosStream *stream);

// The same list, counters, reports and bytes consumed, in steps of many
// items where no rule can fire.
void scan_image_fast(DosStream *stream);
