// The fast scan against the plain scan, with its vector step and with words
// alone: the same list (order and count), the same counter, the same progress
// bar and threshold, the same bytes consumed, on random item streams over
// random geometries and on hand-made ones.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "image/pcx_header.h"
#include "image/scan.h"
#include "image_support.h"
#include "platform/block_scan.h"
#include "platform/pc/pc_model.h"
#include "screen/progress.h"

namespace {
bool words_only;
} // namespace

extern "C" bool __real__Z17block_scan_usablev();
extern "C" bool __wrap__Z17block_scan_usablev() {
    return !words_only && __real__Z17block_scan_usablev();
}

namespace {

struct Geometry {
    int xmax, ymax, bytes_per_line;
};

// Everything a scan leaves behind that the rest of a run can see.
struct ScanResult {
    std::vector<int16_t> used;
    int32_t counter, total;
    uint16_t cells;
    int32_t next_report;
    std::string screen; // the PC model's text buffer: the bar as drawn
    size_t rest;        // bytes the scan left in the stream
};

using ScanFunction = void (*)(DosStream *);

// The fast scan with its vector step (where the processor has one) and
// with words alone: the unit tests' link wraps block_scan_usable
// (-Wl,--wrap, above), so that a machine with the vector step runs both.
void scan_vector(DosStream *stream) {
    words_only = false;
    scan_image_fast(stream);
}
void scan_words(DosStream *stream) {
    words_only = true;
    scan_image_fast(stream);
    words_only = false;
}
const struct {
    const char *name;
    ScanFunction scan;
} fast_scans[] = {{"vector", scan_vector}, {"words", scan_words}};

ScanResult finish(DosStream *stream) {
    ScanResult r;
    r.used.assign(used_colours.values, used_colours.values + used_colours.count);
    r.counter = scan_counters.counter;
    r.total = scan_counters.total;
    r.cells = cells_drawn;
    r.next_report = progress_next;
    r.screen.assign(reinterpret_cast<const char *>(pc_model.text), TEXT_BUFFER_SIZE);
    uint8_t sink[4096];
    r.rest = 0;
    while (size_t got = stream_read(stream, sink, sizeof sink))
        r.rest += got;
    return r;
}

void start_scan(const Geometry &g) {
    const std::vector<uint8_t> raw = pcx_header_bytes(g.xmax, g.ymax, g.bytes_per_line);
    memcpy(pcx_header.raw, raw.data(), sizeof pcx_header.raw);
    decode_header(&pcx_header);
    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);
    pc_model_reset(3);
}

// Scans data held in memory: a stream whose buffer is the data and which has
// nothing more to refill from, so a read past the data is a fault ASan sees.
ScanResult scan_memory(ScanFunction scan, const Geometry &g, const std::vector<uint8_t> &data) {
    start_scan(g);
    std::vector<uint8_t> bytes(data); // exactly the data: no slack behind it
    DosStream stream{bytes.data(), bytes.data() + bytes.size(), -1, STREAM_READ_BINARY, false,
                     true};
    scan(&stream);
    return finish(&stream);
}

// Scans a real file through the host's buffered stream (refills included).
ScanResult scan_file(ScanFunction scan, const std::string &path) {
    DosStream *stream = stream_open(path.c_str());
    EXPECT_NE(stream, nullptr);
    if (!stream) return {};
    read_header(stream);
    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);
    pc_model_reset(3);
    scan(stream);
    ScanResult r = finish(stream);
    stream_close(stream);
    return r;
}

void expect_same(const ScanResult &fast, const ScanResult &plain, const std::string &what) {
    EXPECT_EQ(fast.used, plain.used) << what;
    EXPECT_EQ(fast.counter, plain.counter) << what;
    EXPECT_EQ(fast.total, plain.total) << what;
    EXPECT_EQ(fast.cells, plain.cells) << what;
    EXPECT_EQ(fast.next_report, plain.next_report) << what;
    EXPECT_TRUE(fast.screen == plain.screen) << what << ": the progress bar differs";
    EXPECT_EQ(fast.rest, plain.rest) << what;
}

// How a random item stream is made.
struct Mix {
    const char *name;
    int marker_percent; // items that are runs
    int min_run;        // shortest and longest run length (1 to 63)
    int max_run;
    int zero_percent; // runs of length 0, among the runs
    int colours;      // distinct values the stream draws from
};

const Mix mixes[] = {
    {"random indices", 25, 1, 63, 2, 60}, {"photo-like", 70, 1, 5, 0, 200},
    {"flat art", 95, 1, 63, 0, 12},       {"all single pixels", 0, 1, 1, 0, 190},
    {"every value", 30, 1, 63, 5, 256},   {"zero-length runs", 60, 1, 3, 50, 40},
    {"high values", 50, 1, 2, 10, 256},   {"longest runs", 100, 56, 63, 0, 30},
};

std::vector<uint8_t> random_items(std::mt19937 &rng, const Mix &mix, size_t size, int64_t *pixels) {
    std::vector<uint8_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<uint8_t>(i);
    std::shuffle(palette.begin(), palette.end(), rng);
    palette.resize(mix.colours);
    std::vector<uint8_t> data;
    *pixels = 0;
    while (data.size() < size) {
        const uint8_t value = palette[rng() % palette.size()];
        if (value >= 0xC0 || static_cast<int>(rng() % 100) < mix.marker_percent) {
            int length = mix.min_run + static_cast<int>(rng() % (mix.max_run - mix.min_run + 1));
            if (static_cast<int>(rng() % 100) < mix.zero_percent) length = 0;
            data.push_back(static_cast<uint8_t>(0xC0 + length));
            data.push_back(value);
            *pixels += length;
        } else {
            data.push_back(value);
            *pixels += 1;
        }
    }
    return data;
}

// A geometry for data of the given pixel count: the total ends inside the
// data (often inside a run) or past its end; lines padded or not.
Geometry random_geometry(std::mt19937 &rng, int64_t pixels) {
    const int kind = static_cast<int>(rng() % 8);
    if (kind == 0) { // claims far more than the file holds, or a total of 0 or less
        const Geometry odd[] = {{32766, 32766, 0}, {32766, 32766, 65535},
                                {-1, 9, 0},        {32767, 3, 0},
                                {5, -1, 9},        {-2, -2, 0}};
        return odd[rng() % (sizeof odd / sizeof odd[0])];
    }
    const int64_t wanted = 1 + static_cast<int64_t>(rng() % (pixels + pixels / 4 + 2));
    int width = 1 + static_cast<int>(rng() % 300);
    if (kind == 1) width = 1 + static_cast<int>(rng() % 4); // a few pixels to the line
    int bytes_per_line = 0;
    // Padded lines, by one to a few bytes, sometimes more than a run, or
    // padding many times the width, which the fast scan takes in its steps.
    if (kind >= 4) bytes_per_line = width + 1 + static_cast<int>(rng() % (kind == 7 ? 70 : 4));
    if (kind == 6 && rng() % 2) bytes_per_line = width + 64 + static_cast<int>(rng() % 2000);
    if (kind == 3) bytes_per_line = static_cast<int>(rng() % (width + 1)); // not larger: no padding
    const int line = bytes_per_line > width ? bytes_per_line : width;
    const int height = static_cast<int>(std::min<int64_t>(32767, (wanted + line - 1) / line));
    return {width - 1, height - 1, bytes_per_line};
}

TEST(ScanFast, MatchesThePlainScanOnRandomStreams) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 3000; ++round) {
        const Mix &mix = mixes[round % (sizeof mixes / sizeof mixes[0])];
        int64_t pixels;
        std::vector<uint8_t> data = random_items(rng, mix, 1 + rng() % 3000, &pixels);
        data.resize(rng() % (data.size() + 1)); // the file may end anywhere, a marker last
        const Geometry g = random_geometry(rng, pixels);
        const ScanResult plain = scan_memory(scan_image_plain, g, data);
        for (const auto &fast : fast_scans)
            expect_same(scan_memory(fast.scan, g, data), plain,
                        std::string(fast.name) + ", " + mix.name + " round " +
                            std::to_string(round) + ": " + std::to_string(g.xmax + 1) + "x" +
                            std::to_string(g.ymax + 1) + "/" + std::to_string(g.bytes_per_line) +
                            ", " + std::to_string(data.size()) + " bytes");
        if (HasFailure()) return;
    }
}

TEST(ScanFast, MatchesThePlainScanOnEveryPrefixOfAStream) {
    // Each prefix ends the scan at a different item, so the bar and the
    // threshold show the last report there: a report moved or skipped by the
    // fast scan shows at the prefix that ends just after it.
    std::mt19937 rng(7);
    for (const Mix &mix : mixes) {
        int64_t pixels;
        const std::vector<uint8_t> data = random_items(rng, mix, 700, &pixels);
        const Geometry geometries[] = {{static_cast<int>(pixels) - 1, 0, 0}, {19, 40, 23}};
        for (const Geometry &g : geometries)
            for (size_t size = 0; size <= data.size(); ++size) {
                const std::vector<uint8_t> prefix(data.begin(), data.begin() + size);
                const ScanResult plain = scan_memory(scan_image_plain, g, prefix);
                for (const auto &fast : fast_scans)
                    expect_same(scan_memory(fast.scan, g, prefix), plain,
                                std::string(fast.name) + ", " + mix.name + ", first " +
                                    std::to_string(size) + " bytes");
                if (HasFailure()) return;
            }
    }
}

TEST(ScanFast, MatchesThePlainScanAcrossTheStreamsRefills) {
    // Big files through the host's stream: items cut by the end of its
    // buffer, a run marker as the last byte of every 64 KiB.
    TempFolder folder;
    std::mt19937 rng(42);
    for (const Mix &mix : mixes) {
        int64_t pixels;
        std::vector<uint8_t> data = random_items(rng, mix, 600000, &pixels);
        for (size_t at = 65536 - 128 - 1; at + 1 < data.size(); at += 65536) {
            data[at] = 0xC0 + 3;
            data[at + 1] = 0xC7;
        }
        const struct {
            const char *what;
            Geometry g;
        } cases[] = {
            {"the total inside the data", {4095, static_cast<int>(pixels / 2 / 4096), 0}},
            {"padded lines", {999, static_cast<int>(pixels / 2 / 1002), 1002}},
            {"one pixel and 65534 bytes of padding to the line",
             {0, static_cast<int>(pixels / 2 / 65535), 65535}},
            {"more claimed than held", {32766, 32766, 0}},
        };
        for (const auto &c : cases) {
            const std::string path = folder.file("big.pcx");
            write_file(path, pcx_header_bytes(c.g.xmax, c.g.ymax, c.g.bytes_per_line) + data);
            const ScanResult plain = scan_file(scan_image_plain, path);
            for (const auto &fast : fast_scans)
                expect_same(scan_file(fast.scan, path), plain,
                            std::string(fast.name) + ", " + mix.name + ", " + c.what);
        }
    }
}

TEST(ScanFast, NewValuesAtEveryPlaceOfABlock) {
    // A long stretch of one value keeps the fast scan in its widest steps;
    // then a new value at each byte of a block, as a single pixel, as the
    // value of a run, and as a run's value behind a marker in the byte before.
    const std::vector<std::vector<uint8_t>> news = {{0x42}, {0xC3, 0x42}, {0xC1, 0xD7}};
    for (const std::vector<uint8_t> &item : news)
        for (int place = 0; place < 200; ++place) {
            std::vector<uint8_t> data(place, 1);
            data.insert(data.end(), item.begin(), item.end());
            data.insert(data.end(), 300, 1);
            data.push_back(0x77); // a second new value: the order of the two shows
            data.insert(data.end(), 300, 1);
            const Geometry g = {999999, 0, 0};
            const ScanResult plain = scan_memory(scan_image_plain, g, data);
            for (const auto &fast : fast_scans)
                expect_same(scan_memory(fast.scan, g, data), plain,
                            std::string(fast.name) + ", new value at " + std::to_string(place));
            if (HasFailure()) return;
        }
}

TEST(ScanFast, StepsThatEndJustAtTheTotal) {
    // Totals of every alignment to the fast scan's steps, with runs of 0
    // right behind the total and among the pixels: nothing behind the total
    // is read, and a run of 0 at a report's counter is reported.
    for (int total = 4000; total < 4130; ++total) {
        std::vector<uint8_t> data;
        for (int i = 0; i < total; ++i) {
            data.push_back(static_cast<uint8_t>(1 + i % 3));
            if (i % 61 == 60) {
                data.push_back(0xC0);
                data.push_back(9);
            }
        }
        for (int i = 0; i < 40; ++i) {
            data.push_back(0xC0);
            data.push_back(static_cast<uint8_t>(20 + i));
        }
        data.insert(data.end(), 64, 5);
        const Geometry g = {total - 1, 0, 0};
        const ScanResult plain = scan_memory(scan_image_plain, g, data);
        for (const auto &fast : fast_scans)
            expect_same(scan_memory(fast.scan, g, data), plain,
                        std::string(fast.name) + ", total " + std::to_string(total));
        if (HasFailure()) return;
    }
}

TEST(ScanFast, CornerCasesOfWordsAndLines) {
    // Hand-made streams where a word's items meet a line's padding, the total
    // or a new colour at each of its eight places.
    struct {
        const char *what;
        Geometry g;
        std::vector<uint8_t> data;
    } cases[] = {
        {"a marker as the eighth byte of each word",
         {99, 0, 0},
         {1, 2, 3, 4, 5, 6, 7, 0xC2, 8, 1, 2, 3, 4, 5, 6, 0xC3, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"markers as values", {99, 0, 0}, {0xC1, 0xC1, 0xC1, 0xC2, 0xC2, 0xC1, 0xC3, 0xFF, 1, 2}},
        {"the total reached by the last pixel of a word", {7, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"the total inside a run in the middle of a word",
         {4, 0, 0},
         {1, 2, 0xC9, 3, 4, 5, 6, 7, 8}},
        {"runs of 0 only", {9, 0, 0}, {0xC0, 1, 0xC0, 2, 0xC0, 3, 0xC0, 4, 0xC0, 5, 0xC0, 6, 7}},
        {"padding of one byte per line",
         {6, 3, 8},
         {1, 2, 3, 4, 5, 6, 7, 0x99, 1, 2, 3, 4, 5, 6, 7, 0x98, 0xC7, 3, 0xC1, 0x97, 0xC8, 4}},
        {"a run from the pixels into the padding",
         {5, 2, 8},
         {1, 2, 3, 4, 0xC4, 5, 6, 6, 0xC2, 7, 0xC6, 8, 0xC2, 0x99, 9}},
        {"a run of 0 at the end of the pixels", {2, 3, 4}, {1, 2, 3, 0xC0, 0x55, 1, 2, 3, 0x99}},
    };
    for (const auto &c : cases)
        for (const auto &fast : fast_scans)
            expect_same(scan_memory(fast.scan, c.g, c.data),
                        scan_memory(scan_image_plain, c.g, c.data),
                        std::string(fast.name) + ", " + c.what);
    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);
}

} // namespace
