// Windows and boxes: the centred print, the title window, the coded print
// and the bevelled box, each checked over all 2,000 cells.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/console.h"
#include "screen/cells.h"
#include "screen/windows.h"
#include "test_screen_support.h"

namespace {

using WindowsTest = ScreenTest;

struct Expected {
    bool touched; // false: the cell must still hold the pattern
    uint8_t character;
    uint8_t attribute;
    bool keep_character; // a shadow cell: pattern character, given attribute
};

// Compares every cell with what rule(column, row) expects on a screen that
// held the pattern before the drawing.
template <typename Rule> void expect_screen(Rule rule) {
    int wrong = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const Expected e = rule(column, row);
            uint8_t character = pattern_char(column, row), attribute = pattern_attr(column, row);
            if (e.touched) {
                attribute = e.attribute;
                if (!e.keep_character) character = e.character;
            }
            if (char_at(column, row) != character || attr_at(column, row) != attribute) {
                if (++wrong <= 10)
                    ADD_FAILURE() << "cell (" << column << ", " << row << "): 0x" << std::hex
                                  << int(char_at(column, row)) << "/0x" << int(attr_at(column, row))
                                  << ", expected 0x" << int(character) << "/0x" << int(attribute);
            }
        }
    EXPECT_EQ(wrong, 0);
}

Expected cell(uint8_t character, uint8_t attribute) {
    return Expected{true, character, attribute, false};
}
Expected shaded(uint8_t attribute) {
    return Expected{true, 0, attribute, true};
}
const Expected untouched = {false, 0, 0, false};

// print_centred: where the text starts, or 0 when nothing is drawn.
struct CentredCase {
    int x1, x2, row;
    const char *text;
    int column;
    const char *shown;
};

TEST_F(WindowsTest, PrintCentredPlacesCutsAndRefuses) {
    const std::string seventy(70, 'S');
    const std::string sixty(60, 'S');
    const CentredCase cases[] = {
        {7, 72, 7, "TINVEX", 37, "TINVEX"},
        {1, 60, 3, seventy.c_str(), 1, sixty.c_str()},
        {1, 10, 3, "abc", 4, "abc"},     // (10 - 3) / 2 rounds down
        {1, 80, 25, "100%", 39, "100%"}, // not formatted a second time
        {79, 80, 2, "xyz", 79, "xy"},
        {5, 5, 3, "a", 0, ""},
        {5, 4, 3, "a", 0, ""},
        {0, 10, 3, "a", 0, ""},
        {1, 81, 3, "a", 0, ""},
        {1, 80, 0, "a", 0, ""},
        {1, 80, 51, "a", 0, ""},
        {1, 80, 3, "", 0, ""},
    };
    for (const CentredCase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x1 << ".." << c.x2 << " row " << c.row << " '" << c.text << "'");
        pc_model_reset(3);
        fill_pattern();
        print_centred(c.x1, c.x2, c.row, 15, 1, "%s", c.text);
        const int length = static_cast<int>(strlen(c.shown));
        expect_screen([&](int column, int row) {
            if (c.column && row == c.row && column >= c.column && column < c.column + length)
                return cell(static_cast<uint8_t>(c.shown[column - c.column]), 0x1F);
            return untouched;
        });
    }
}

// The title window as the drawing rules give it, with w = x2 - x1 - 1.
Expected window_cell(int x1, int y1, int x2, int y2, const std::string &title, int column,
                     int row) {
    const bool side = column == x1 || column == x2;
    const bool inside = column > x1 && column < x2;
    if (row == y1 && (side || inside)) return cell(side ? 0xDB : 0xDF, 0x19);
    if (row == y1 + 1 && (side || inside)) {
        const int width = x2 - x1 + 1;
        const int length =
            static_cast<int>(title.size()) < width ? static_cast<int>(title.size()) : width;
        const int start = x1 + (width - length) / 2;
        if (column >= start && column < start + length)
            return cell(static_cast<uint8_t>(title[column - start]), 0x1F);
        return cell(side ? 0xDB : ' ', 0x19);
    }
    if (row == y1 + 2 && (side || inside)) return cell(side ? 0xDB : 0xDC, 0x19);
    if (row > y1 + 2 && row < y2 && (side || inside))
        return side ? cell(0xDB, 0x39) : cell(' ', 0x3F);
    if (row == y2 && (side || inside)) return cell(side ? 0xDB : 0xDC, 0x39);
    if (row == y2 + 1 && column >= x1 + 1 && column <= x2 + 2) return shaded(0x08);
    if ((column == x2 + 1 || column == x2 + 2) && row >= y1 + 1 && row <= y2) return shaded(0x08);
    return untouched;
}

TEST_F(WindowsTest, DrawWindowGeometryAndShadow) {
    struct Case {
        int x1, y1, x2, y2;
        const char *title;
    };
    const Case cases[] = {
        {7, 6, 72, 21, "TINVEX"},
        {2, 2, 11, 9, "A longer title than the window"},
        {30, 10, 40, 14, ""},
        {1, 1, 78, 24, "Whole"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "window " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        pc_model_reset(3);
        fill_pattern();
        console_move(3, 4);
        draw_window(c.x1, c.y1, c.x2, c.y2, c.title);
        expect_screen([&](int column, int row) {
            return window_cell(c.x1, c.y1, c.x2, c.y2, c.title, column, row);
        });
        EXPECT_EQ(console_column(), 3);
        EXPECT_EQ(console_row(), 4);
    }
}

// The title window of the run: columns 73, 74 of rows 7 to 21 and columns
// 8 to 74 of row 22 are shaded with their characters kept.
TEST_F(WindowsTest, TitleWindowShadowCells) {
    fill_pattern();
    draw_window(7, 6, 72, 21, "TINVEX");
    for (int row = 7; row <= 21; ++row)
        for (int column : {73, 74}) {
            EXPECT_EQ(attr_at(column, row), 0x08) << column << "," << row;
            EXPECT_EQ(char_at(column, row), pattern_char(column, row)) << column << "," << row;
        }
    for (int column = 8; column <= 74; ++column) {
        EXPECT_EQ(attr_at(column, 22), 0x08) << column;
        EXPECT_EQ(char_at(column, 22), pattern_char(column, 22)) << column;
    }
    EXPECT_EQ(attr_at(73, 6), pattern_attr(73, 6));
    EXPECT_EQ(attr_at(7, 22), pattern_attr(7, 22));
    EXPECT_EQ(attr_at(75, 22), pattern_attr(75, 22));
    EXPECT_EQ(text_at(37, 7, 6), "TINVEX");
}

TEST_F(WindowsTest, SetColoursSetsForegroundAndBackground) {
    console_set_attribute(0xF0);
    set_colours(14, 1);
    EXPECT_EQ(console_attribute(), 0x9E); // the blink bit is not the background's
    set_colours(0, 7);
    EXPECT_EQ(console_attribute(), 0xF0);
}

struct CodeCase {
    uint8_t code;
    uint8_t attribute;
};

TEST_F(WindowsTest, PrintCodedColourCodes) {
    const CodeCase cases[] = {
        {1, 0x0B},   {2, 0x0E},   {3, 0x05},   {4, 0x1F},    {5, 0x02},    {6, 0x0C},
        {7, 0x09},   {8, 0x01},   {9, 0x03},   {'1', 0x0B},  {'2', 0x0E},  {'3', 0x05},
        {'4', 0x1F}, {'5', 0x02}, {'6', 0x0C}, {'7', 0x09},  {'8', 0x01},  {'9', 0x03},
        {'0', 0x0F}, {10, 0x0F},  {'A', 0x0F}, {0x03, 0x05}, {0x06, 0x0C}, {0xFF, 0x0F},
    };
    for (const CodeCase &c : cases) {
        pc_model_reset(3);
        console_set_attribute(0x70);
        print_coded(5, 2, "\x03%cZ", c.code);
        EXPECT_EQ(char_at(5, 2), 'Z') << "code " << int(c.code);
        EXPECT_EQ(attr_at(5, 2), c.attribute) << "code " << int(c.code);
        EXPECT_EQ(console_attribute(), c.attribute) << "code " << int(c.code);
        EXPECT_EQ(char_at(6, 2), ' ') << "code " << int(c.code);
    }
}

TEST_F(WindowsTest, PrintCodedSwitchesWithinOneString) {
    console_move(70, 20);
    print_coded(3, 4,
                "a\x03"
                "4b\x06\x4E%sc\x03\x06"
                "d",
                "xy");
    EXPECT_EQ(text_at(3, 4, 6), "abxycd");
    // The byte after a code is its value, even when it is 0x06.
    const uint8_t attributes[] = {0x07, 0x1F, 0x4E, 0x4E, 0x4E, 0x0C};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(attr_at(3 + i, 4), attributes[i]) << i;
    EXPECT_EQ(console_column(), 9);
    EXPECT_EQ(console_row(), 4);
    EXPECT_EQ(console_attribute(), 0x0C);
}

TEST_F(WindowsTest, PrintCodedGoesThroughTheConsole) {
    // Put-character wraps at the right edge, unlike a direct print.
    console_set_attribute(0x2A);
    print_coded(79, 6, "123");
    EXPECT_EQ(text_at(79, 6, 3), "123");
    EXPECT_EQ(attr_at(1, 7), 0x2A);
    EXPECT_EQ(console_column(), 2);
    EXPECT_EQ(console_row(), 7);
}

TEST_F(WindowsTest, PrintCodedEndsAtATrailingCode) {
    for (const char *text : {"AB\x03", "AB\x06"}) {
        pc_model_reset(3);
        console_set_attribute(0x1E);
        print_coded(1, 1, "%s", text);
        EXPECT_EQ(text_at(1, 1, 3), "AB ");
        EXPECT_EQ(attr_at(1, 1), 0x1E);
        EXPECT_EQ(attr_at(2, 1), 0x1E);
        EXPECT_EQ(attr_at(3, 1), 0x07);
        EXPECT_EQ(console_attribute(), 0x1E);
        EXPECT_EQ(console_column(), 3);
    }
}

TEST_F(WindowsTest, PrintCodedEmptyOrOffTheScreenPrintsNothing) {
    fill_pattern();
    console_move(10, 10);
    print_coded(4, 4, "%s", "");
    expect_screen([](int, int) { return untouched; });
    const int bad[][2] = {{0, 4}, {81, 4}, {4, 0}, {4, 26}};
    for (const auto &at : bad) {
        console_move(10, 10);
        print_coded(at[0], at[1], "lost");
        expect_screen([](int, int) { return untouched; });
        EXPECT_EQ(console_column(), 10);
        EXPECT_EQ(console_row(), 10);
    }
}

TEST_F(WindowsTest, PrintCodedInMonochromeSkipsEveryCode) {
    use_mode(7);
    console_set_attribute(0x07);
    print_coded(1, 3,
                "\x03"
                "4A\x06\x7F"
                "B\x03\x01"
                "C\x06"
                "0D");
    EXPECT_EQ(text_at(1, 3, 5), "ABCD ");
    for (int column = 1; column <= 4; ++column)
        EXPECT_EQ(attr_at(column, 3), 0x07) << column;
    EXPECT_EQ(console_attribute(), 0x07);
}

// The dialog box as the drawing rules give it; attributes are those of a
// colour screen, or `mono` for every frame cell in mode 7.
Expected box_cell(int x1, int y1, int x2, int y2, int column, int row, int mono) {
    const int bottom = y2 > 25 ? 25 : y2;
    const auto frame = [&](uint8_t character, uint8_t attribute) {
        return cell(character, mono ? static_cast<uint8_t>(mono) : attribute);
    };
    if (column >= x1 - 1 && column <= x2 + 3) {
        if (row == y1 - 1) return frame(0xDF, 0x7F);
        if (row >= y1 && row <= bottom) {
            const bool top = row == y1, low = row == bottom;
            if (column == x1 - 1) return frame(' ', 0x78);
            if (column == x1) return frame(top ? 0xDA : low ? 0xC0 : 0xB3, 0x78);
            if (column <= x2 + 1) return frame(top || low ? 0xC4 : ' ', top ? 0x7F : 0x78);
            if (column == x2 + 2) return frame(top ? 0xBF : low ? 0xD9 : 0xB3, 0x7F);
            return frame(' ', 0x7F);
        }
        if (row == bottom + 1) return frame(0xDC, 0x78);
    }
    if (row == bottom + 2 && column >= x1 && column <= x2 + 3) return shaded(0x08);
    if (column == x2 + 4 && row >= y1 && row <= bottom + 2) return shaded(0x08);
    return untouched;
}

TEST_F(WindowsTest, DrawBoxGeometryBevelAndShadow) {
    struct Case {
        uint8_t mode;
        int x1, y1, x2, y2;
        uint8_t console; // the console's attribute before the box
    };
    const Case cases[] = {
        {3, 25, 9, 55, 14, 0x07},  {3, 3, 3, 10, 5, 0x4E},
        {3, 25, 20, 55, 30, 0x07}, // cut to row 25: edge and shadow row fall off
        {7, 25, 9, 55, 14, 0x07},  {7, 10, 4, 20, 10, 0x0F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " box " << c.x1 << ","
                                          << c.y1 << " " << c.x2 << "," << c.y2);
        use_mode(c.mode);
        fill_pattern();
        console_set_attribute(c.console);
        draw_box(c.x1, c.y1, c.x2, c.y2);
        const int mono = c.mode == 7 ? c.console : 0;
        expect_screen([&](int column, int row) {
            return box_cell(c.x1, c.y1, c.x2, c.y2, column, row, mono);
        });
    }
}

// The result box of the run: it covers columns 24 to 58 of rows 8
// to 15; its shadow is row 16 from column 25 to 58 and column 59 from row
// 9 to 16.
TEST_F(WindowsTest, ResultBoxExtent) {
    fill_pattern();
    draw_box(25, 9, 55, 14);
    for (int row = 8; row <= 15; ++row) {
        EXPECT_EQ(attr_at(23, row), pattern_attr(23, row)) << row;
        EXPECT_EQ(attr_at(24, row) & 0xF0, 0x70) << row;
        EXPECT_EQ(attr_at(58, row) & 0xF0, 0x70) << row;
    }
    for (int column = 25; column <= 59; ++column)
        EXPECT_EQ(attr_at(column, 16), 0x08) << column;
    EXPECT_EQ(attr_at(24, 16), pattern_attr(24, 16));
    for (int row = 9; row <= 16; ++row)
        EXPECT_EQ(attr_at(59, row), 0x08) << row;
    EXPECT_EQ(attr_at(59, 8), pattern_attr(59, 8));
    EXPECT_EQ(attr_at(60, 12), pattern_attr(60, 12));
    EXPECT_EQ(attr_at(40, 17), pattern_attr(40, 17));
}

} // namespace
