// The page's census: counts, first positions and the picture kept, from
// rows as the readers of other formats give them and from a PCX image's
// run-length data in pieces of any size, checked against the format's rule
// expanded here item by item.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "page/census.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::vector<int>> positions_of(int v) {
    std::vector<std::vector<int>> out;
    for (int k = 0; k < census.table.found[v]; ++k) {
        const int32_t *p = census.table.positions[v][k];
        out.push_back({p[0], p[1], p[2]});
    }
    return out;
}

Bytes view() {
    return Bytes(census.view, census.view + census.view_width * census.view_height);
}

TEST(PageCensus, CountsAndTheFirstEightPositionsInReadingOrder) {
    // Rows wide and narrow, so that both ways of finding positions are used:
    // a row of 2 pixels is looked at pixel by pixel while many entries want
    // positions, a row of 2,000 by the counts it changed.
    census_begin(2000, 12, 1);
    Bytes wide(2000, 5);
    wide[7] = wide[1999] = 9;
    for (int y = 0; y < 10; ++y)
        census_row(y, 0, 1, wide.data(), 2000);
    const uint8_t narrow[2] = {9, 200};
    census_row(10, 3, 1, narrow, 2);
    census_row(11, 0, 1, narrow, 1);
    EXPECT_EQ(census_count(5), 10u * 1998);
    EXPECT_EQ(census_count(9), 22u);
    EXPECT_EQ(census_count(200), 1u);
    EXPECT_EQ(census_count(7), 0u);
    EXPECT_EQ(census.total, 20003u);
    std::vector<std::vector<int>> nine;
    for (int y = 0; y < 4; ++y) {
        nine.push_back({7, y, -1});
        nine.push_back({1999, y, -1});
    }
    EXPECT_EQ(positions_of(9), nine);
    EXPECT_EQ(positions_of(200), (std::vector<std::vector<int>>{{4, 10, -1}}));
    EXPECT_EQ(positions_of(5).size(), 8u);
    EXPECT_EQ(positions_of(5)[7], (std::vector<int>{8, 0, -1}));
}

TEST(PageCensus, ThePictureKeptIsEveryFactorthPixelOfEveryFactorthRow) {
    const struct { int width, height, factor; } cases[] = {{7, 5, 1}, {7, 5, 2}, {10, 9, 3}};
    for (const auto &c : cases) {
        census_begin(c.width, c.height, c.factor);
        Bytes expected;
        // Even rows whole; odd rows as two interlaced halves (every second
        // pixel, from 0 and from 1), as a PNG's or a GIF's passes give them.
        for (int y = 0; y < c.height; ++y) {
            Bytes row(static_cast<size_t>(c.width));
            for (int x = 0; x < c.width; ++x)
                row[static_cast<size_t>(x)] = static_cast<uint8_t>(y * 16 + x);
            if (y % 2 == 0) {
                census_row(y, 0, 1, row.data(), c.width);
            } else {
                for (int first = 0; first < 2; ++first) {
                    Bytes half;
                    for (int x = first; x < c.width; x += 2)
                        half.push_back(row[static_cast<size_t>(x)]);
                    census_row(y, first, 2, half.data(), static_cast<int32_t>(half.size()));
                }
            }
            if (y % c.factor != 0) continue;
            for (int x = 0; x < c.width; x += c.factor)
                expected.push_back(row[static_cast<size_t>(x)]);
        }
        EXPECT_EQ(view(), expected) << c.width << "x" << c.height << " every " << c.factor;
    }
}

// Two frames, the second with a colour table of its own: the counts of each
// table over its frames, positions with their frame, the later frame over
// the earlier in the picture kept, and which table each kept pixel is of.
TEST(PageCensus, AnAnimationsFramesAndTheirTables) {
    census_begin(4, 2, 1);
    census_frame(0);
    const uint8_t top[4] = {1, 1, 2, 2}, evens[2] = {1, 1}, odds[2] = {3, 3}, own[2] = {1, 0};
    census_row(0, 0, 1, top, 4);
    census_row(1, 0, 2, evens, 2);
    census_row(1, 1, 2, odds, 2);
    const CensusTable first = census.table;
    census_frame(1);
    census_new_table(1);
    census_row(1, 2, 1, own, 2);
    EXPECT_EQ(census_count(0), 1u);
    EXPECT_EQ(census_count(1), 1u);
    EXPECT_EQ(positions_of(0), (std::vector<std::vector<int>>{{3, 1, 1}}));
    EXPECT_EQ(positions_of(1), (std::vector<std::vector<int>>{{2, 1, 1}}));
    EXPECT_EQ(census.total, 10u);
    census.table = first;
    EXPECT_EQ(census_count(1), 4u);
    EXPECT_EQ(census_count(2), 2u);
    EXPECT_EQ(census_count(3), 2u);
    EXPECT_EQ(positions_of(3), (std::vector<std::vector<int>>{{1, 1, 0}, {3, 1, 0}}));
    EXPECT_EQ(view(), (Bytes{1, 1, 2, 2, 1, 3, 1, 0}));
    EXPECT_EQ(Bytes(census.view_ids, census.view_ids + 8), (Bytes{0, 0, 0, 0, 0, 0, 1, 1}));
}

// The format's rule, item by item: the items as one stream of pixels, cut
// into lines of stride, each line's first width counted; a run's value is
// the byte after its marker, whatever it is.
Bytes expand(const Bytes &items, int width, int height, int stride, bool coded) {
    Bytes stream;
    for (size_t i = 0; i < items.size() && stream.size() < size_t(stride) * height;) {
        const uint8_t b = items[i++];
        if (!coded || b < 0xC0) {
            stream.push_back(b);
        } else if (i < items.size()) {
            stream.insert(stream.end(), b - 0xC0, items[i++]);
        }
    }
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * stride + x;
            if (at < stream.size()) pixels.push_back(stream[at]);
        }
    }
    return pixels;
}

// The counts the census made of a PCX image's data fed in the given pieces.
std::vector<uint64_t> pcx_counts(const Bytes &items, const std::vector<size_t> &cuts, int width,
                                 int height, int stride, bool coded, int32_t *rows, int32_t *last) {
    census_begin(width, height, 1);
    census_pcx_begin(stride, coded);
    size_t from = 0;
    for (size_t cut : cuts) {
        census_pcx_feed(items.data() + from, cut - from);
        from = cut;
    }
    census_pcx_feed(items.data() + from, items.size() - from);
    *rows = census_pcx_end(last);
    std::vector<uint64_t> counts(256);
    for (int v = 0; v < 256; ++v)
        counts[size_t(v)] = census_count(v);
    return counts;
}

std::vector<uint64_t> counts_of(const Bytes &pixels) {
    std::vector<uint64_t> counts(256);
    for (uint8_t v : pixels)
        ++counts[v];
    return counts;
}

TEST(PageCensus, PcxDataAsTheRuleSaysInPiecesCutAnywhere) {
    // Hand-made streams: runs across lines, padding, a run of 0 and a marker
    // as a run's value; then random streams of single pixels and runs.
    struct Case {
        Bytes items;
        int width, height, stride;
        bool coded;
    };
    std::vector<Case> cases = {
        {{0xC7, 4, 0xC0, 9, 0xC8, 250}, 5, 3, 5, true},
        {{0xC5, 6, 7, 0xC2, 8}, 3, 2, 4, true},
        {{0xC3, 0xC9, 1, 0xC1, 0xFF, 2, 3, 4}, 4, 2, 4, true},
        {{200, 201, 202, 0xC5, 7, 9, 10, 11}, 2, 4, 2, false},
    };
    std::mt19937 random(7);
    for (int k = 0; k < 20; ++k) {
        Case c{{}, 3 + int(random() % 60), 1 + int(random() % 9), 0, true};
        c.stride = c.width + int(random() % 3);
        while (c.items.size() < size_t(c.stride * c.height)) {
            const uint8_t v = static_cast<uint8_t>(random() % (k % 2 ? 256 : 0xC0));
            // Runs often, or seldom: long stretches of single pixels pass
            // eight at a time, a marker at any place of the eight.
            if (random() % (k % 2 ? 3 : 20) == 0 || v >= 0xC0) {
                c.items.push_back(static_cast<uint8_t>(0xC0 + random() % 64));
                c.items.push_back(v);
            } else {
                c.items.push_back(v);
            }
        }
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        const auto wanted = counts_of(expand(c.items, c.width, c.height, c.stride, c.coded));
        for (size_t cut = 0; cut <= c.items.size(); ++cut) {
            int32_t rows, last;
            const auto got =
                pcx_counts(c.items, {cut}, c.width, c.height, c.stride, c.coded, &rows, &last);
            ASSERT_EQ(got, wanted) << c.width << "x" << c.height << " cut at " << cut;
            ASSERT_EQ(rows, c.height);
        }
    }
    // Every byte a piece of its own.
    const Case &c = cases.back();
    std::vector<size_t> each;
    for (size_t i = 1; i < c.items.size(); ++i)
        each.push_back(i);
    int32_t rows, last;
    EXPECT_EQ(pcx_counts(c.items, each, c.width, c.height, c.stride, c.coded, &rows, &last),
              counts_of(expand(c.items, c.width, c.height, c.stride, c.coded)));
}

TEST(PageCensus, PcxDataCutShortSaysHowFarItGot) {
    // 33x7 of 34-byte lines, three lines and 10 pixels of data; a header of
    // 65535x65535 with 50 runs of 63.
    int32_t rows, last;
    auto counts = pcx_counts(Bytes(34 * 3 + 10, 5), {}, 33, 7, 34, true, &rows, &last);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(last, 10);
    EXPECT_EQ(counts[5], 3u * 33 + 10);
    Bytes runs;
    for (int i = 0; i < 50; ++i)
        runs.insert(runs.end(), {0xFF, 1});
    counts = pcx_counts(runs, {}, 65535, 65535, 65535, true, &rows, &last);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(last, 50 * 63);
    EXPECT_EQ(counts[1], 50u * 63);
}

} // namespace
