// Screen cells: attributes, direct printing, repeat runs, reading and
// recolouring single cells.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/console.h"
#include "screen/cells.h"
#include "test_screen_support.h"

namespace {

using CellsTest = ScreenTest;

TEST_F(CellsTest, DetectVideoFindsTheBufferOfTheMode) {
    struct Case {
        uint8_t mode;
        uint16_t segment;
    };
    const Case cases[] = {{3, 0xB800}, {7, 0xB000}, {2, 0xB800}, {0x13, 0xB800}};
    for (const Case &c : cases) {
        pc_model_reset(c.mode);
        // Junk in every field beforehand shows that detect_video writes all three, the zero offset
        // included.
        video = VideoContext{0xEE, 0x1234, 0x5678};
        detect_video();
        EXPECT_EQ(video.mode, c.mode);
        // The cast prints the mode as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(video.segment, c.segment) << int(c.mode);
        EXPECT_EQ(video.offset, 0);
        EXPECT_EQ(pc_model.video_mode, c.mode); // the mode is never changed
    }
}

TEST_F(CellsTest, TextAttributeInColourAndOnMonochrome) {
    struct Case {
        uint8_t mode;
        int fg, bg;
        uint8_t expected;
    };
    // In colour the background is the high four bits and the foreground the low four: 15 on 1
    // gives 0x1F. In mode 7 just two of these pairs, 15 or 11 on 3, give the reversed 0x70; the
    // others fall back to 0x07, even 14 on 3 and 15 on 7.
    const Case cases[] = {
        {3, 15, 1, 0x1F}, {3, 14, 1, 0x1E}, {3, 0, 0, 0x00},  {3, 12, 7, 0x7C}, {3, 9, 3, 0x39},
        {3, 15, 7, 0x7F}, {7, 15, 3, 0x70}, {7, 11, 3, 0x70}, {7, 12, 0, 0x07}, {7, 0, 3, 0x07},
        {7, 15, 1, 0x07}, {7, 11, 0, 0x07}, {7, 14, 3, 0x07}, {7, 15, 7, 0x07},
    };
    for (const Case &c : cases) {
        use_mode(c.mode);
        EXPECT_EQ(text_attribute(c.fg, c.bg), c.expected)
            << "mode " << int(c.mode) << " fg " << c.fg << " bg " << c.bg;
    }
}

TEST_F(CellsTest, PrintAtStoresCharacterThenAttribute) {
    // Positions count from 1, so (1, 1) is bytes 0 and 1 of the buffer. Bytes 2 and 3 belong to
    // the next cell and must stay blank.
    print_at(1, 1, 15, 1, "A");
    EXPECT_EQ(pc_model.text[0], 0x41);
    EXPECT_EQ(pc_model.text[1], 0x1F);
    EXPECT_EQ(pc_model.text[2], ' ');
    EXPECT_EQ(pc_model.text[3], 0x07);
}

TEST_F(CellsTest, PrintAtFormatsAndLeavesTheConsoleAlone) {
    // A cursor and attribute unlike those print_at is given, so a change to the console's own
    // state would show below.
    console_move(33, 17);
    console_set_attribute(0x5A);
    print_at(10, 4, 0, 3, "%d|%s|%c|%dx%d", -56, "TEST.PCX", 0xDB, 320, 200);
    const std::string expected = "-56|TEST.PCX|\xDB|320x200";
    EXPECT_EQ(text_at(10, 4, static_cast<int>(expected.size())), expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(attr_at(10 + static_cast<int>(i), 4), 0x30);
    EXPECT_EQ(char_at(9, 4), ' ');
    EXPECT_EQ(char_at(10 + static_cast<int>(expected.size()), 4), ' ');
    EXPECT_EQ(console_column(), 33);
    EXPECT_EQ(console_row(), 17);
    EXPECT_EQ(console_attribute(), 0x5A);
}

TEST_F(CellsTest, PrintAtRunsOnIntoTheNextRow) {
    // A row has 80 cells, so the cell after (80, 1) is (1, 2).
    print_at(80, 1, 14, 1, "AB");
    EXPECT_EQ(char_at(80, 1), 'A');
    EXPECT_EQ(char_at(1, 2), 'B');
    EXPECT_EQ(attr_at(1, 2), 0x1E);
    EXPECT_EQ(char_at(2, 2), ' ');
}

TEST_F(CellsTest, PrintAtInMonochromeUsesTheFallback) {
    use_mode(7);
    print_at(1, 1, 15, 3, "R");
    print_at(2, 1, 12, 0, "N");
    EXPECT_EQ(attr_at(1, 1), 0x70);
    EXPECT_EQ(attr_at(2, 1), 0x07);
    EXPECT_EQ(char_at(1, 1), 'R');
}

// At most 255 characters, and never outside the page whatever the position.
TEST_F(CellsTest, PrintAtKeepsToItsBufferAndThePage) {
    const std::string long_text(300, 'L');
    print_at(1, 3, 7, 1, "%s", long_text.c_str());
    EXPECT_EQ(text_at(1, 3, 255), std::string(255, 'L'));
    EXPECT_EQ(char_at(16, 6), ' '); // cell 256 from (1, 3)

    pc_model_reset(3);
    // Three cells are left on the last row, so "45" is dropped and not wrapped to the top.
    print_at(78, 25, 7, 1, "12345");
    EXPECT_EQ(text_at(78, 25, 3), "123");
    // Row 0 lies 80 cells before the page: the first 80 characters are dropped and the last two
    // land on (1, 1) and (2, 1).
    print_at(1, 0, 7, 1, "%s", std::string(82, 'x').c_str());
    EXPECT_EQ(text_at(1, 1, 3), "xx ");
    print_at(-3, 1, 7, 1, "abcdef"); // column -3 of row 1 is 4 cells before the page
    EXPECT_EQ(text_at(1, 1, 3), "ef ");

    pc_model_reset(3);
    print_at(1, 100000, 7, 1, "far");
    print_at(1, -100000, 7, 1, "far");
    print_at(1, 26, 7, 1, "below");
    // Column -200 is 201 cells before the page, so all six characters end short of it.
    print_at(-200, 1, 7, 1, "before");
    for (int i = 0; i < TEXT_BUFFER_SIZE; i += 2)
        ASSERT_EQ(pc_model.text[i], ' ') << i;
}

TEST_F(CellsTest, RepeatCharLimits) {
    struct Case {
        int n;
        uint8_t ch;
        size_t length;
    };
    // Lengths are capped at 160, with 159 just under the cap. A count of zero or less, or
    // character 0, gives an empty string.
    const Case cases[] = {{200, 0xC4, 160}, {160, 0xC4, 160}, {159, 'x', 159}, {1, 0xDB, 1},
                          {0, 0xC4, 0},     {-7, 0xC4, 0},    {5, 0, 0}};
    for (const Case &c : cases) {
        const char *run = repeat_char(c.n, c.ch);
        ASSERT_EQ(strlen(run), c.length) << c.n << " x " << int(c.ch);
        // Plain char may be signed, in which case 0xC4 would compare as -60 without the cast.
        for (size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(static_cast<uint8_t>(run[i]), c.ch) << i;
    }
}

TEST_F(CellsTest, RepeatCharEmptyLeavesTheSharedBufferAlone) {
    const char *run = repeat_char(3, 'q');
    // An empty result must not put its terminator into the shared buffer, or the run still held
    // from the call before would become empty too.
    EXPECT_STREQ(repeat_char(0, 'z'), "");
    EXPECT_STREQ(repeat_char(4, 0), "");
    EXPECT_STREQ(run, "qqq");
    EXPECT_EQ(repeat_char(2, 'w'), run); // one buffer, overwritten by each run
    EXPECT_STREQ(run, "ww");
}

TEST_F(CellsTest, ReadCellAnswersCellAndPutsTheCursorBack) {
    fill_pattern();
    console_move(7, 9);
    const Cell cell = read_cell(61, 18);
    EXPECT_EQ(cell.character, pattern_char(61, 18));
    EXPECT_EQ(cell.attribute, pattern_attr(61, 18));
    EXPECT_EQ(console_column(), 7);
    EXPECT_EQ(console_row(), 9);
    // Column 81 does not run on to (1, 19) as print_at would; a position off the screen answers
    // zeros.
    const Cell off = read_cell(81, 18);
    EXPECT_EQ(off.character, 0);
    EXPECT_EQ(off.attribute, 0);
}

TEST_F(CellsTest, RecolourCellKeepsTheCharacterAndTheCursor) {
    print_at(30, 12, 15, 1, "X");
    console_move(4, 22);
    recolour_cell(30, 12, 8);
    EXPECT_EQ(char_at(30, 12), 'X');
    // The colour given replaces the whole attribute: 0x1F becomes 0x08, with nothing kept of the
    // old background.
    EXPECT_EQ(attr_at(30, 12), 0x08);
    EXPECT_EQ(attr_at(29, 12), 0x07);
    EXPECT_EQ(attr_at(31, 12), 0x07);
    EXPECT_EQ(console_column(), 4);
    EXPECT_EQ(console_row(), 22);
}

TEST_F(CellsTest, RecolourCellOffTheScreenChangesNothing) {
    fill_pattern();
    uint8_t before[TEXT_BUFFER_SIZE];
    memcpy(before, pc_model.text, sizeof before);
    console_move(4, 22);
    // Each edge is passed by one, then two at once. Without a range check (81, 5) would reach (1,
    // 6) and (0, 5) would reach (80, 4), both real cells, which is why the whole buffer is
    // compared.
    const int bad[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {82, 27}};
    for (const auto &at : bad)
        recolour_cell(at[0], at[1], 0x08);
    EXPECT_EQ(memcmp(before, pc_model.text, sizeof before), 0);
    EXPECT_EQ(console_column(), 4);
    EXPECT_EQ(console_row(), 22);
}

} // namespace
