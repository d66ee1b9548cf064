// The page's census of a picture: how many pixels each entry of the colour
// table in use has, where its first pixels are, and the picture itself as
// its indices (every n-th pixel of every n-th row beyond a size). The page
// hands it the rows that its readers of other formats decode, or a PCX
// image's run-length data as the run reads it, so that one read serves the
// run and the census. Counts are 64-bit: a 32767x32767 picture, or an
// animation's frames, count exactly.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum {
    CENSUS_POSITIONS = 8,      // first positions kept for each entry
    CENSUS_VIEW_SIZE = 1 << 20 // indices of the picture kept at most
};

// One colour table's part. The page keeps a table that is not in use as a
// copy of these bytes and puts it back when its frames come again (GIF).
struct CensusTable {
    uint64_t counts[4][256]; // four tables summed, so equal neighbours do not wait
    int32_t positions[256][CENSUS_POSITIONS][3]; // x, y, frame (-1 outside an animation)
    uint8_t found[256];                          // positions kept of each entry
    int16_t open[256];                           // entries that want more positions
    int16_t open_count;
    uint8_t id; // the table's id in the picture kept
};

struct Census {
    CensusTable table; // the table in use
    uint64_t total;    // every pixel given, over all frames
    int32_t width, height, factor, view_width, view_height;
    int32_t frame; // the animation's frame in progress, -1 outside one
    bool ids;      // whether the view keeps which table each pixel's index is of
    uint8_t view[CENSUS_VIEW_SIZE];
    uint8_t view_ids[CENSUS_VIEW_SIZE];
};
extern Census census;

// A new picture of width x height, kept every factor-th pixel of every
// factor-th row (view_width x view_height of them at most CENSUS_VIEW_SIZE).
void census_begin(int32_t width, int32_t height, int32_t factor);
// A table's part empty, under its id in the picture kept (after the page
// set the one before aside); from an id other than 0 on, the view keeps ids.
void census_new_table(uint8_t id);
void census_frame(int32_t frame);
// The indices of pixels (x + i * step, y), i < n, in picture coordinates.
void census_row(int32_t y, int32_t x, int32_t step, const uint8_t *indices, int32_t n);
// Entry v's count in the table in use.
uint64_t census_count(int v);

// A PCX image's run-length data (after its 128-byte header), in the file's
// order, in pieces of any size: scan lines of stride bytes, runs that cross
// lines followed, coded or stored as they are, each line's first
// census.width pixels counted. census_pcx_feed answers whether the picture
// is whole; census_pcx_end counts the pixels of a line cut short and
// answers how many lines are whole.
void census_pcx_begin(int32_t stride, bool coded);
bool census_pcx_feed(const uint8_t *bytes, size_t size);
int32_t census_pcx_end(int32_t *pixels_in_last);
