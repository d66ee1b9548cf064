#include "page/census.h"

#include <string.h>

Census census;

namespace {

// The counts of the open entries before a row, to see which got pixels.
uint64_t before[256];

// The PCX data's state between pieces: the line being filled, the run in
// progress (a piece may end between a run's marker and its value).
struct PcxState {
    int32_t stride, x, y, run;
    uint8_t value;
    bool coded, marker;
    uint8_t line[65536];
};
PcxState pcx;

uint64_t count_of(const CensusTable &t, int v) {
    return t.counts[0][v] + t.counts[1][v] + t.counts[2][v] + t.counts[3][v];
}

void keep_position(CensusTable &t, int v, int32_t x, int32_t y) {
    int32_t *at = t.positions[v][t.found[v]++];
    at[0] = x;
    at[1] = y;
    at[2] = census.frame;
}

// The entries that still want positions, after a row.
void close_found(CensusTable &t) {
    int16_t kept = 0;
    for (int k = 0; k < t.open_count; ++k) {
        if (t.found[t.open[k]] < CENSUS_POSITIONS) t.open[kept++] = t.open[k];
    }
    t.open_count = kept;
}

// The first positions of the open entries in a row. A row narrower than
// the open entries are many is looked at pixel by pixel; a wider one only
// for the entries whose counts the row changed.
void note_positions(CensusTable &t, int32_t y, int32_t x, int32_t step, const uint8_t *indices,
                    int32_t n, bool by_pixel) {
    if (by_pixel) {
        for (int32_t i = 0; i < n; ++i) {
            const int v = indices[i];
            if (t.found[v] < CENSUS_POSITIONS) keep_position(t, v, x + i * step, y);
        }
    } else {
        for (int k = 0; k < t.open_count; ++k) {
            const int v = t.open[k];
            if (count_of(t, v) == before[k]) continue;
            const uint8_t *from = indices;
            while (t.found[v] < CENSUS_POSITIONS) {
                const void *hit = memchr(from, v, static_cast<size_t>(indices + n - from));
                if (!hit) break;
                const uint8_t *at = static_cast<const uint8_t *>(hit);
                keep_position(t, v, x + static_cast<int32_t>(at - indices) * step, y);
                from = at + 1;
            }
        }
    }
    close_found(t);
}

// Every factor-th pixel of every factor-th row: the first of the picture's
// pixels that each kept pixel stands for.
void keep_view(int32_t y, int32_t x, int32_t step, const uint8_t *indices, int32_t n) {
    const int32_t f = census.factor;
    if (y < 0 || y >= census.height || y % f != 0) return;
    const int32_t base = y / f * census.view_width;
    const uint8_t id = census.table.id;
    if (step == 1 && f > 1) {
        // Straight to each kept pixel of the stretch.
        const int32_t end = x + n < census.width ? x + n : census.width;
        for (int32_t px = x <= 0 ? 0 : (x + f - 1) / f * f; px < end; px += f) {
            census.view[base + px / f] = indices[px - x];
            if (census.ids) census.view_ids[base + px / f] = id;
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t px = x + i * step;
        if (px < 0 || px >= census.width || px % f != 0) continue;
        if (f == 1 && step == 1) {
            // A whole stretch at once: the rest of the row is inside too.
            const int32_t length = (census.width - px < n - i ? census.width - px : n - i);
            memcpy(census.view + base + px, indices + i, static_cast<size_t>(length));
            if (census.ids) memset(census.view_ids + base + px, id, static_cast<size_t>(length));
            return;
        }
        census.view[base + px / f] = indices[i];
        if (census.ids) census.view_ids[base + px / f] = id;
    }
}

} // namespace

void census_begin(int32_t width, int32_t height, int32_t factor) {
    census.total = 0;
    census.width = width;
    census.height = height;
    census.factor = factor < 1 ? 1 : factor;
    census.view_width = (width + census.factor - 1) / census.factor;
    census.view_height = (height + census.factor - 1) / census.factor;
    census.frame = -1;
    census.ids = false;
    const int64_t kept = int64_t{census.view_width} * census.view_height;
    if (kept < 0 || kept > CENSUS_VIEW_SIZE) census.view_height = 0; // never kept
    memset(census.view, 0,
           static_cast<size_t>(census.view_width) * static_cast<size_t>(census.view_height));
    census_new_table(0);
}

void census_new_table(uint8_t id) {
    CensusTable &t = census.table;
    memset(&t, 0, sizeof t);
    for (int v = 0; v < 256; ++v)
        t.open[v] = static_cast<int16_t>(v);
    t.open_count = 256;
    t.id = id;
    if (id != 0 && !census.ids) {
        census.ids = true;
        memset(census.view_ids, 0,
               static_cast<size_t>(census.view_width) * static_cast<size_t>(census.view_height));
    }
}

void census_frame(int32_t frame) {
    census.frame = frame;
}

void census_row(int32_t y, int32_t x, int32_t step, const uint8_t *indices, int32_t n) {
    if (n <= 0) return;
    census.total += static_cast<uint64_t>(n);
    CensusTable &t = census.table;
    const bool positions = t.open_count > 0;
    const bool by_pixel = n < 4 * t.open_count;
    if (positions && !by_pixel) {
        for (int k = 0; k < t.open_count; ++k)
            before[k] = count_of(t, t.open[k]);
    }
    // Eight indices a word, taken before any count is stored (a store
    // through a count could otherwise change the indices, for all the
    // compiler knows).
    uint64_t *c0 = t.counts[0], *c1 = t.counts[1], *c2 = t.counts[2], *c3 = t.counts[3];
    int32_t i = 0;
    for (uint64_t w; i + 8 <= n; i += 8) {
        memcpy(&w, indices + i, 8);
        ++c0[w & 0xFF];
        ++c1[w >> 8 & 0xFF];
        ++c2[w >> 16 & 0xFF];
        ++c3[w >> 24 & 0xFF];
        ++c0[w >> 32 & 0xFF];
        ++c1[w >> 40 & 0xFF];
        ++c2[w >> 48 & 0xFF];
        ++c3[w >> 56];
    }
    for (; i < n; ++i)
        ++c0[indices[i]];
    if (positions) note_positions(t, y, x, step, indices, n, by_pixel);
    if (census.view_height > 0) keep_view(y, x, step, indices, n);
}

uint64_t census_count(int v) {
    return count_of(census.table, v & 0xFF);
}

void census_pcx_begin(int32_t stride, bool coded) {
    pcx.stride = stride < 1 ? 1 : stride > 65536 ? 65536 : stride;
    pcx.x = pcx.y = pcx.run = 0;
    pcx.value = 0;
    pcx.coded = coded;
    pcx.marker = false;
}

bool census_pcx_feed(const uint8_t *bytes, size_t size) {
    const int32_t width = census.width < pcx.stride ? census.width : pcx.stride;
    size_t i = 0;
    // A run's pixels may go on after the piece's last byte.
    while (pcx.y < census.height && (i < size || (pcx.run > 0 && !pcx.marker))) {
        if (pcx.marker) { // the piece before ended between a run's marker and its value
            pcx.marker = false;
            pcx.value = bytes[i++];
        } else if (pcx.run == 0) {
            const size_t room = static_cast<size_t>(pcx.stride - pcx.x);
            const size_t limit = size - i < room ? size : i + room;
            size_t j = i;
            if (!pcx.coded) {
                j = limit;
            } else {
                // Single pixels (below C0h) up to the next marker or the
                // line's end, eight at a time: a word holds a marker where
                // a byte has both top bits set.
                for (uint64_t w; j + 8 <= limit; j += 8) {
                    memcpy(&w, bytes + j, 8);
                    if (w & w << 1 & 0x8080808080808080u) break;
                }
                while (j < limit && bytes[j] < 0xC0)
                    ++j;
            }
            memcpy(pcx.line + pcx.x, bytes + i, j - i);
            pcx.x += static_cast<int32_t>(j - i);
            i = j;
            if (pcx.coded && i < size && pcx.x < pcx.stride) {
                pcx.run = bytes[i++] - 0xC0;
                if (i < size)
                    pcx.value = bytes[i++];
                else
                    pcx.marker = true;
            }
        }
        if (pcx.run > 0 && !pcx.marker) {
            const int32_t take = pcx.run < pcx.stride - pcx.x ? pcx.run : pcx.stride - pcx.x;
            memset(pcx.line + pcx.x, pcx.value, static_cast<size_t>(take));
            pcx.x += take;
            pcx.run -= take;
        }
        if (pcx.x == pcx.stride) {
            census_row(pcx.y++, 0, 1, pcx.line, width);
            pcx.x = 0;
        }
    }
    return pcx.y >= census.height;
}

int32_t census_pcx_end(int32_t *pixels_in_last) {
    *pixels_in_last = pcx.y < census.height ? pcx.x : 0;
    if (*pixels_in_last > 0) {
        const int32_t width = census.width < pcx.x ? census.width : pcx.x;
        census_row(pcx.y, 0, 1, pcx.line, width);
    }
    return pcx.y;
}
