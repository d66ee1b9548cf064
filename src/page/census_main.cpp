// The census's entry points, as page_main is the page's: a WebAssembly
// module of its own (no runtime, no imports) that the page's script runs in
// a worker beside the program, or on the page where no worker can read the
// file. The census itself is page/census.h.
#include <stddef.h>

#include "page/census.h"

namespace {

// The indices of a row, or a piece of a PCX image's data, that the page
// hands over, in pieces of at most this.
enum { CENSUS_PIECE_SIZE = 1 << 16 };
uint8_t handed[CENSUS_PIECE_SIZE];
int32_t last_pixels;

// The page reads a table's part at these places (census.js).
static_assert(offsetof(CensusTable, counts) == 0 && offsetof(CensusTable, positions) == 8192 &&
              offsetof(CensusTable, found) == 32768 && sizeof(CensusTable) <= 34000);

} // namespace

extern "C" void tinvex_census_begin(int width, int height, int factor) {
    census_begin(width, height, factor);
}

extern "C" void tinvex_census_new_table(int id) {
    census_new_table(static_cast<uint8_t>(id));
}

extern "C" void tinvex_census_frame(int frame) {
    census_frame(frame);
}

extern "C" uint8_t *tinvex_census_indices() {
    return handed;
}

// The first n (at most CENSUS_PIECE_SIZE) indices of tinvex_census_indices.
extern "C" void tinvex_census_row(int y, int x, int step, int n) {
    census_row(y, x, step, handed, n < CENSUS_PIECE_SIZE ? n : CENSUS_PIECE_SIZE);
}

extern "C" CensusTable *tinvex_census_table() {
    return &census.table;
}

extern "C" int tinvex_census_table_size() {
    return static_cast<int>(sizeof(CensusTable));
}

extern "C" uint8_t *tinvex_census_view() {
    return census.view;
}

extern "C" uint8_t *tinvex_census_view_ids() {
    return census.view_ids;
}

extern "C" void tinvex_census_pcx_begin(int stride, int coded) {
    census_pcx_begin(stride, coded != 0);
}

// The first size bytes (at most CENSUS_PIECE_SIZE) of a PCX image's data
// that the page put at tinvex_census_indices.
extern "C" int tinvex_census_pcx_feed(int size) {
    const int n = size < 0 ? 0 : size < CENSUS_PIECE_SIZE ? size : CENSUS_PIECE_SIZE;
    return census_pcx_feed(handed, static_cast<size_t>(n)) ? 1 : 0;
}

// How many lines are whole; tinvex_census_pcx_last the pixels of the line
// cut short after them.
extern "C" int tinvex_census_pcx_end() {
    return census_pcx_end(&last_pixels);
}

extern "C" int tinvex_census_pcx_last() {
    return last_pixels;
}
