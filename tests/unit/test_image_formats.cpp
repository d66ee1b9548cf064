#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "page/palette_formats.h"
#include "image_support.h"

namespace {

ColourTable table;
SortedColours colours;

// Entries 0, 5 and 255 used; their 8-bit values are not multiples of 4,
// so a writer that went through the 6-bit palette would show it.
void three_colours() {
    memset(&table, 0x11, sizeof table);
    const uint8_t e0[3] = {1, 2, 3}, e5[3] = {255, 128, 3}, e255[3] = {10, 250, 127};
    memcpy(table.rgb[0], e0, 3);
    memcpy(table.rgb[5], e5, 3);
    memcpy(table.rgb[255], e255, 3);
    colours.count = 3;
    colours.values[0] = 0;
    colours.values[1] = 5;
    colours.values[2] = 255;
}

void all_colours() {
    for (int i = 0; i < 256; ++i)
        table.rgb[i][0] = table.rgb[i][1] = table.rgb[i][2] = static_cast<uint8_t>(255 - i);
    colours.count = 256;
    for (int i = 0; i < 256; ++i)
        colours.values[i] = static_cast<int16_t>(i);
}

std::string text_of(int (*format)(const ColourTable *, const SortedColours *, char *, int)) {
    static char out[PALETTE_FORMAT_SIZE];
    const int length = format(&table, &colours, out, sizeof out);
    EXPECT_GE(length, 0);
    return length < 0 ? std::string() : std::string(out, static_cast<size_t>(length));
}

int gimp(const ColourTable *t, const SortedColours *c, char *out, int size) {
    return format_gimp_palette(t, c, "ROSE", out, size);
}

std::vector<std::string> lines(const std::string &text, const char *end) {
    std::vector<std::string> result;
    size_t from = 0;
    for (size_t at; (at = text.find(end, from)) != std::string::npos; from = at + strlen(end))
        result.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "the last line has its line end";
    return result;
}

TEST(PaletteFormats, ExactTextOfEachFormat) {
    three_colours();
    const struct {
        const char *what;
        int (*format)(const ColourTable *, const SortedColours *, char *, int);
        const char *expected;
    } cases[] = {
        {"gimp", gimp,
         "GIMP Palette\nName: ROSE\nColumns: 16\n#\n"
         "  1   2   3\tIndex 0\n255 128   3\tIndex 5\n 10 250 127\tIndex 255\n"},
        {"jasc", format_jasc_palette,
         "JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n255 128 3\r\n10 250 127\r\n"},
        {"hex", format_hex_list, "010203\nff8003\n0afa7f\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_of(c.format), c.expected) << c.what;
}

// Read back as their readers do: GIMP lines are LF-separated with
// "R G B" then a tab and the name; JASC counts the lines that follow.
TEST(PaletteFormats, AllEntriesReadBackInIndexOrder) {
    all_colours();
    const std::vector<std::string> g = lines(text_of(gimp), "\n");
    ASSERT_EQ(g.size(), 4u + 256);
    EXPECT_EQ(g[0], "GIMP Palette");
    EXPECT_EQ(g[1].rfind("Name: ", 0), 0u);
    const std::vector<std::string> j = lines(text_of(format_jasc_palette), "\r\n");
    ASSERT_EQ(j.size(), 3u + 256);
    EXPECT_EQ(j[2], "256");
    const std::vector<std::string> h = lines(text_of(format_hex_list), "\n");
    ASSERT_EQ(h.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        int r, gr, b, index, jr, jg, jb;
        char tab;
        ASSERT_EQ(sscanf(g[4 + i].c_str(), "%d %d %d%c Index %d", &r, &gr, &b, &tab, &index), 5);
        EXPECT_EQ(tab, '\t');
        EXPECT_EQ(index, i);
        ASSERT_EQ(sscanf(j[3 + i].c_str(), "%d %d %d", &jr, &jg, &jb), 3);
        const int v = 255 - i;
        EXPECT_EQ((std::vector<int>{r, gr, b, jr, jg, jb}), (std::vector<int>(6, v))) << i;
        char hex[8];
        snprintf(hex, sizeof hex, "%02x%02x%02x", v, v, v);
        EXPECT_EQ(h[i], hex);
    }
}

TEST(PaletteFormats, AdobeTableLayout) {
    three_colours();
    uint8_t out[ADOBE_TABLE_SIZE + 8];
    memset(out, 0xAA, sizeof out);
    ASSERT_EQ(format_adobe_table(&table, &colours, out, sizeof out), 772);
    const std::vector<uint8_t> first(out, out + 9);
    EXPECT_EQ(first, (std::vector<uint8_t>{1, 2, 3, 255, 128, 3, 10, 250, 127}));
    for (int i = 9; i < 768; ++i)
        ASSERT_EQ(out[i], 0) << "unused entries are zero, at " << i;
    // Count 3, no transparent colour; both big-endian.
    EXPECT_EQ((std::vector<uint8_t>(out + 768, out + 772)),
              (std::vector<uint8_t>{0x00, 0x03, 0xFF, 0xFF}));
    EXPECT_EQ(out[772], 0xAA) << "nothing past the trailer";
    all_colours();
    ASSERT_EQ(format_adobe_table(&table, &colours, out, sizeof out), 772);
    EXPECT_EQ(out[765], 0);
    EXPECT_EQ((std::vector<uint8_t>(out + 768, out + 770)), (std::vector<uint8_t>{0x01, 0x00}));
}

TEST(PaletteFormats, TooSmallABufferIsRefused) {
    all_colours();
    static char out[PALETTE_FORMAT_SIZE];
    const int full = format_gimp_palette(&table, &colours, "ROSE", out, sizeof out);
    ASSERT_GT(full, 0);
    EXPECT_EQ(format_gimp_palette(&table, &colours, "ROSE", out, full), -1);
    EXPECT_EQ(format_gimp_palette(&table, &colours, "ROSE", out, full + 1), full);
    EXPECT_EQ(format_jasc_palette(&table, &colours, out, 100), -1);
    EXPECT_EQ(format_hex_list(&table, &colours, out, 7 * 255), -1);
    uint8_t act[ADOBE_TABLE_SIZE];
    EXPECT_EQ(format_adobe_table(&table, &colours, act, ADOBE_TABLE_SIZE - 1), -1);
}

TEST(ReadColourTable, LastBytesAsStored) {
    TempFolder folder;
    std::vector<uint8_t> bytes(1000, 0);
    for (int i = 0; i < 768; ++i)
        bytes[232 + i] = static_cast<uint8_t>(i * 7);
    write_file(folder.file("tail.pcx"), bytes);
    DosStream *stream = stream_open(folder.file("tail.pcx").c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(read_colour_table(stream));
    stream_close(stream);
    EXPECT_EQ(0, memcmp(colour_table.rgb, bytes.data() + 232, 768));
    // The palette file's 6-bit entries come from the same read.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(six_bit_palette.entries[i].green, bytes[232 + 3 * i + 1] >> 2) << i;
    write_file(folder.file("short.pcx"), std::vector<uint8_t>(767, 0xFF));
    stream = stream_open(folder.file("short.pcx").c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(read_colour_table(stream));
    stream_close(stream);
}

} // namespace
