#include <gtest/gtest.h>
#include <string.h>

#include "image/colour_table.h"
#include "image/palette_file.h"
#include "image/scan.h"
#include "image_support.h"

namespace {

void use(std::initializer_list<int16_t> values) {
    reset_scan();
    for (int16_t v : values)
        used_colours.values[used_colours.count++] = v;
}

std::vector<int16_t> sorted_values() {
    return {sorted.values, sorted.values + sorted.count};
}

TEST(SortUsed, ZeroFirstThenAscending) {
    use({0, 7, 3});
    sort_used();
    EXPECT_EQ(sorted_values(), (std::vector<int16_t>{0, 3, 7}));
    use({0, 255, 1, 254});
    sort_used();
    EXPECT_EQ(sorted_values(), (std::vector<int16_t>{0, 1, 254, 255}));
    use({0});
    sort_used();
    EXPECT_EQ(sorted_values(), (std::vector<int16_t>{0}));
    reset_scan();
    used_colours.values[used_colours.count++] = 0;
    for (int v = 255; v >= 1; --v)
        used_colours.values[used_colours.count++] = static_cast<int16_t>(v);
    sort_used();
    ASSERT_EQ(sorted.count, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(sorted.values[i], i);
}

TEST(PaletteFile, ExactBytesWithCrLf) {
    TempFolder folder;
    std::vector<uint8_t> table(768, 0);
    table[15] = 252, table[16] = 84, table[17] = 0;  // entry 5
    table[21] = 255, table[22] = 128, table[23] = 3; // entry 7
    write_file(folder.file("img.pcx"), pcx_header_bytes(0, 0) + std::vector<uint8_t>{0x0C} + table);
    DosStream *stream = stream_open(folder.file("img.pcx").c_str());
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(read_colour_table(stream));
    stream_close(stream);

    use({0, 5});
    sort_used();
    ASSERT_TRUE(write_palette_file(folder.file("OUT.PAL").c_str()));
    EXPECT_EQ(read_file(folder.file("OUT.PAL")),
              "NeoPaint Palette File\r\n(C)1992-94 NeoSoft Corp.\r\n256\r\n0 0 0\r\n63 21 0\r\n");
    use({0, 7});
    sort_used();
    ASSERT_TRUE(write_palette_file(folder.file("OUT.PAL").c_str()));
    EXPECT_EQ(read_file(folder.file("OUT.PAL")).substr(54), "0 0 0\r\n63 32 0\r\n");
}

TEST(PaletteFile, AllEntriesGive259Lines) {
    for (int i = 0; i < 256; ++i)
        six_bit_palette.entries[i] = {63, 63, 63};
    reset_scan();
    for (int v = 0; v < 256; ++v)
        used_colours.values[used_colours.count++] = static_cast<int16_t>(v);
    sort_used();
    static char text[4096];
    const int length = format_palette_file(text, sizeof text);
    ASSERT_GT(length, 0);
    int lines = 0;
    for (int i = 0; i < length; ++i)
        lines += text[i] == '\n';
    EXPECT_EQ(lines, 259);
    EXPECT_EQ(text[length - 1], '\n');
}

TEST(ReadPalette, TooShortForTheTable) {
    TempFolder folder;
    write_file(folder.file("short.pcx"), std::vector<uint8_t>(767, 0xFF));
    DosStream *stream = stream_open(folder.file("short.pcx").c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(read_colour_table(stream));
    stream_close(stream);
    // The table is the last 768 bytes, whatever comes before; shifted right by 2.
    std::vector<uint8_t> bytes(1000, 0);
    for (int i = 0; i < 768; ++i)
        bytes[232 + i] = static_cast<uint8_t>(i);
    write_file(folder.file("tail.pcx"), bytes);
    stream = stream_open(folder.file("tail.pcx").c_str());
    ASSERT_TRUE(read_colour_table(stream));
    stream_close(stream);
    EXPECT_EQ(six_bit_palette.entries[1].red, 3 >> 2);
    EXPECT_EQ(six_bit_palette.entries[255].blue, 767 % 256 >> 2);
}

} // namespace
