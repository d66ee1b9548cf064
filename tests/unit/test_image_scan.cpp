#include <gtest/gtest.h>

#include "image/pcx_header.h"
#include "image/scan.h"
#include "image_support.h"
#include "screen/progress.h"

namespace {

struct ScanCase {
    const char *what;
    int xmax, ymax, bytes_per_line;
    std::vector<uint8_t> data;
    std::vector<int16_t> used; // in the order first met
    int32_t counter;
};

// Scans header + data from a real file through the program's stream.
void scan_bytes(const TempFolder &folder, const ScanCase &c) {
    const std::string path = folder.file("scan.pcx");
    write_file(path, pcx_header_bytes(c.xmax, c.ymax, c.bytes_per_line) + c.data);
    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);
    DosStream *stream = stream_open(path.c_str());
    ASSERT_NE(stream, nullptr);
    read_header(stream);
    scan_image(stream);
    stream_close(stream);
}

TEST(ScanImage, ItemsRunsPaddingAndTheEndOfTheFile) {
    const ScanCase cases[] = {
        {"one pixel", 0, 0, 0, {0x05}, {0, 5}, 1},
        {"a run of three", 2, 0, 0, {0xC3, 0x07}, {0, 7}, 3},
        {"a run's value is taken unchanged", 0, 0, 0, {0xC1, 0xC5}, {0, 0xC5}, 1},
        {"a run of 0 counts nothing but notes its value",
         0,
         0,
         0,
         {0xC0, 0x09, 0x05},
         {0, 9, 5},
         1},
        {"first-met order, stored once", 3, 0, 0, {7, 3, 7, 3}, {0, 7, 3}, 4},
        {"index 0 first although unused", 1, 0, 0, {0x10, 0x20}, {0, 0x10, 0x20}, 2},
        {"an overshooting run ends the scan", 1, 0, 0, {0xC5, 3, 7}, {0, 3}, 5},
        {"width 0: the first item is still read", -1, 9, 0, {5, 6}, {0, 5}, 1},
        {"16-bit width 32767+1 is negative", 32767, 0, 0, {5, 6}, {0, 5}, 1},
        {"the file ends before the total", 9, 9, 0, {1, 2}, {0, 1, 2}, 2},
        {"a marker with no value byte registers nothing", 9, 9, 0, {1, 0xC5}, {0, 1}, 1},
        {"padding bytes are skipped, whole lines are scanned",
         2,
         3,
         4,
         {1, 2, 3, 0x99, 1, 2, 3, 0xC1, 0x99, 4, 4, 0xC2, 5, 0xC3, 6, 0x99},
         {0, 1, 2, 3, 4, 5, 6},
         16},
        {"a run of 0 in the padding is skipped", 1, 0, 3, {1, 1, 0xC0, 8, 0x99}, {0, 1}, 3},
        {"a run from the padding into the next line counts",
         1,
         1,
         3,
         {1, 1, 0xC2, 8, 2, 2},
         {0, 1, 8, 2},
         6},
        {"lines shorter than the width: no padding rule",
         3,
         0,
         2,
         {1, 2, 3, 4},
         {0, 1, 2, 3, 4},
         4},
        {"padding needs a height of 1 or more", 1, -1, 4, {1, 2}, {0, 1}, 1},
    };
    TempFolder folder;
    for (const ScanCase &c : cases) {
        scan_bytes(folder, c);
        std::vector<int16_t> used(used_colours.values, used_colours.values + used_colours.count);
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(scan_counters.counter, c.counter) << c.what;
    }
}

TEST(ScanImage, TotalIsWidthTimesHeightOrWholePaddedLines) {
    struct {
        int xmax, ymax, bytes_per_line;
        int32_t total;
    } cases[] = {
        {319, 199, 320, 64000},
        {319, 199, 0, 64000},
        {2, 3, 4, 16},
        {32766, 32766, 0, 32767 * 32767},
        {32767, 0, 0, -32768},
        {-1, 5, 8, 0},
        {32766, 32766, 65535, 65535 * 32767},
    };
    for (const auto &c : cases) {
        PcxHeader header{};
        const std::vector<uint8_t> raw = pcx_header_bytes(c.xmax, c.ymax, c.bytes_per_line);
        std::copy(raw.begin(), raw.end(), header.raw);
        decode_header(&header);
        EXPECT_EQ(scan_geometry(&header).total, c.total) << c.xmax << "x" << c.ymax;
    }
}

TEST(ScanImage, AHugeClaimWithLittleDataEndsAtTheEndOfTheFile) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 4000; ++i)
        data.push_back(static_cast<uint8_t>(i % 0xC0));
    TempFolder folder;
    scan_bytes(folder, {"huge", 32766, 32766, 0, data, {}, 0});
    EXPECT_EQ(scan_counters.counter, 4000);
    EXPECT_EQ(used_colours.count, 0xC0);
}

TEST(ScanImage, ProgressReportsSeeTheCounterBeforeTheLastPixel) {
    // Ten single pixels: the last report sees 9 of 10, so 56 cells.
    TempFolder folder;
    scan_bytes(folder, {"ten", 9, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 0});
    EXPECT_EQ(cells_drawn, 56);
    // One run of two in a 2x1 image: the report sees 1 of 2.
    scan_bytes(folder, {"run", 1, 0, 0, {0xC2, 4}, {}, 0});
    EXPECT_EQ(cells_drawn, 31);
    scan_bytes(folder, {"dot", 0, 0, 0, {4}, {}, 0});
    EXPECT_EQ(cells_drawn, 0);
}

} // namespace
