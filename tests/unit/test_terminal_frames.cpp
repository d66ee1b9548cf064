// The bytes the terminal front-end sends, frame by frame.
#include <math.h>
#include <signal.h>

#include "platform/console.h"
#include "platform/pc/pc_clock.h"
#include "platform/video.h"
#include "test_terminal_support.h"

namespace {

std::string spaces(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

TEST_F(TerminalFrontTest, FirstFrameSendsEveryCellOnceWithBothColours) {
    std::string expected = "\x1b[?7l\x1b[0m\x1b[?25l";
    for (int row = 1; row <= 25; ++row) {
        expected += "\x1b[" + std::to_string(row) + ";1H";
        if (row == 1) expected += "\x1b[37;40m";
        expected += spaces(80);
    }
    const std::string first = attach(true, false);
    EXPECT_EQ(visible(first), visible(expected));
    EXPECT_EQ(frame(), "") << "nothing changed, nothing sent";
}

TEST_F(TerminalFrontTest, OnlyChangedCellsAreSent) {
    attach(true, false);
    struct Step {
        const char *what;
        void (*change)();
        const char *bytes;
    };
    const Step steps[] = {
        {"two cells side by side: one move, one colour", [] { put_model_text(5, 3, "AB", 0x1F); },
         "\x1b[3;5H\x1b[97;44mAB"},
        {"a skipped cell and a new row each move the cursor, same colour",
         [] {
             put_model_cell(8, 3, 'C', 0x1F);
             put_model_cell(1, 4, 'D', 0x1F);
         },
         "\x1b[3;8HC\x1b[4;1HD"},
        {"the next cell on: no move", [] { put_model_cell(2, 4, 'E', 0x1F); }, "E"},
        {"only the attribute changes", [] { put_model_cell(1, 4, 'D', 0x4E); },
         "\x1b[4;1H\x1b[93;41mD"},
        {"only the foreground changes", [] { put_model_cell(2, 4, 'E', 0x4A); }, "\x1b[92mE"},
        {"a cell written again unchanged", [] { put_model_cell(2, 4, 'E', 0x4A); }, ""},
        {"blink, as on a VGA after power-on", [] { put_model_cell(3, 4, 'F', 0xCA); }, "\x1b[5mF"},
        {"the bottom right cell", [] { put_model_cell(80, 25, 'Z', 0x4A); },
         "\x1b[25;80H\x1b[25mZ"},
        {"after the last column the position is not trusted",
         [] { put_model_cell(1, 25, 'Y', 0x4A); }, "\x1b[25;1HY"},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_EQ(visible(frame()), visible(step.bytes)) << step.what;
    }
}

// Colours by name: the PC's blue is ANSI's 34, its red ANSI's 31; in 24
// bits the VGA's own; in 256 colours the nearest palette entry.
TEST_F(TerminalFrontTest, EachColourFormMapsThePcColours) {
    struct Case {
        const char *name;
        int colour;
        const char *foreground;
        const char *background; // "" when the PC has no such background
        const char *rgb;
        const char *entry; // of the 256-colour palette
    };
    const Case cases[] = {
        {"black", 0, "30", "40", "0;0;0", "16"},
        {"blue", 1, "34", "44", "0;0;170", "19"},
        {"green", 2, "32", "42", "0;170;0", "34"},
        {"cyan", 3, "36", "46", "0;170;170", "37"},
        {"red", 4, "31", "41", "170;0;0", "124"},
        {"magenta", 5, "35", "45", "170;0;170", "127"},
        {"brown", 6, "33", "43", "170;85;0", "130"},
        {"light grey", 7, "37", "47", "170;170;170", "248"},
        {"dark grey", 8, "90", "", "85;85;85", "240"},
        {"light blue", 9, "94", "", "85;85;255", "63"},
        {"light green", 10, "92", "", "85;255;85", "83"},
        {"light cyan", 11, "96", "", "85;255;255", "87"},
        {"light red", 12, "91", "", "255;85;85", "203"},
        {"light magenta", 13, "95", "", "255;85;255", "207"},
        {"yellow", 14, "93", "", "255;255;85", "227"},
        {"white", 15, "97", "", "255;255;255", "231"},
    };
    enum Form { NAMED, PALETTE, TRUECOLOUR };
    for (const Form form : {NAMED, PALETTE, TRUECOLOUR}) {
        pc_front_end.end();
        attach(false, form == TRUECOLOUR, 80, 25, form == PALETTE);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (form == TRUECOLOUR ? " in 24 bits"
                                                : form == PALETTE  ? " in 256 colours"
                                                                   : " in 16 colours"));
            const auto code = [&](bool ground) {
                const std::string layer = ground ? "48" : "38";
                if (form == TRUECOLOUR) return layer + ";2;" + c.rgb;
                if (form == PALETTE) return layer + ";5;" + c.entry;
                return std::string(ground ? c.background : c.foreground);
            };
            const std::string foreground = code(false);
            const std::string black = form == TRUECOLOUR ? "48;2;0;0;0"
                                      : form == PALETTE  ? "48;5;16"
                                                         : "40";
            // From a cell whose colours both differ: both are sent.
            put_model_cell(1, 1, 'p', static_cast<uint8_t>(0x10 | ((c.colour + 1) & 15)));
            frame();
            put_model_cell(1, 1, 'x', static_cast<uint8_t>(c.colour));
            EXPECT_EQ(visible(frame()),
                      visible("\x1b[1;1H\x1b[" + foreground + ";" + black + "mx"));
            if (c.colour > 7) continue;
            // As a background under the same white: only it is sent.
            const std::string background = code(true);
            put_model_cell(1, 1, 'p', static_cast<uint8_t>(0x0F | ((c.colour + 1) & 7) << 4));
            frame();
            put_model_cell(1, 1, 'x', static_cast<uint8_t>(0x0F | c.colour << 4));
            EXPECT_EQ(visible(frame()), visible("\x1b[1;1H\x1b[" + background + "mx"));
        }
    }
    written();
}

TEST_F(TerminalFrontTest, MonochromeUsesRenditionsNeverColours) {
    pc_model_reset(7);
    pc_model.cursor_visible = false;
    attach(true, true, 8, 1);
    struct Case {
        const char *what;
        uint8_t attribute;
        uint8_t character;
        const char *bytes;
    };
    const Case cases[] = {
        {"normal", 0x07, 'a', "\x1b[1;1H\x1b[0ma"},
        {"reverse video", 0x70, 'b', "\x1b[1;1H\x1b[0;7mb"},
        {"bright", 0x0F, 'c', "\x1b[1;1H\x1b[0;1mc"},
        {"a shadow cell shows nothing", 0x08, 'd', "\x1b[1;1H\x1b[0m "},
        {"underline", 0x01, 'e', "\x1b[1;1H\x1b[0;4me"},
        {"bright reverse", 0x78, 'f', "\x1b[1;1H\x1b[0;1;7mf"},
        {"blinking", 0x87, 'g', "\x1b[1;1H\x1b[0;5mg"},
        {"light grey on cyan is normal", 0x37, 'h', "\x1b[1;1H\x1b[0mh"},
    };
    for (const Case &c : cases) {
        // Between cases the cell goes through a rendition of its own, so
        // every case starts from a known other one.
        put_model_cell(1, 1, 'z', c.attribute == 0x0F ? 0x01 : 0x0F);
        frame();
        put_model_cell(1, 1, c.character, c.attribute);
        EXPECT_EQ(visible(frame()), visible(c.bytes)) << c.what;
    }
}

TEST_F(TerminalFrontTest, GlyphsAsUtf8OrAsciiStandIns) {
    const uint8_t glyphs[] = {0xC5, 0xDB, 0xDC, 0xDF, 0xF0, 0xFA,
                              0xB3, 0xC4, 0xDA, 'A',  0x00, 0x82};
    struct Case {
        bool utf8;
        const char *text;
    };
    const Case cases[] = {
        {true, "┼█▄▀≡·│─┌A é"},
        {false, "+#_\"=.|-+A e"},
    };
    for (const Case &c : cases) {
        pc_model_reset(3);
        pc_model.cursor_visible = false;
        attach(c.utf8, false, 12, 1);
        for (size_t i = 0; i < sizeof glyphs; ++i)
            put_model_cell(static_cast<int>(i) + 1, 1, glyphs[i], 0x07);
        EXPECT_EQ(visible(frame()), visible(std::string("\x1b[1;1H") + c.text))
            << (c.utf8 ? "UTF-8" : "ASCII");
        pc_front_end.end();
        written();
    }
}

TEST_F(TerminalFrontTest, EveryByteHasOneGlyph) {
    // All 256 characters in one row each of 32: a UTF-8 character per cell,
    // none of them a control code that would move the terminal's cursor.
    attach(true, false, 32, 8);
    for (int i = 0; i < 256; ++i)
        put_model_cell(i % 32 + 1, i / 32 + 1, static_cast<uint8_t>(i), 0x70);
    const std::string sent = frame();
    size_t characters = 0;
    bool escape = false;
    for (size_t i = 0; i < sent.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sent[i]);
        if (escape) {
            escape = !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
            continue;
        }
        if (c == 0x1B) {
            escape = true;
            continue;
        }
        ASSERT_GE(c, 0x20) << "control byte at " << i;
        ASSERT_NE(c, 0x7F);
        if ((c & 0xC0) != 0x80) ++characters;
    }
    EXPECT_EQ(characters, 256u);
}

TEST_F(TerminalFrontTest, SmallTerminalShowsWhatFitsWithoutWrapping) {
    put_model_text(1, 1, "ABCDEFGH", 0x07);
    put_model_text(1, 2, "IJKLMNOP", 0x07);
    put_model_text(1, 3, "QRSTUVWX", 0x07);
    pc_model.cursor_visible = true;
    pc_model.cursor_column = 6; // beyond the terminal's four columns
    pc_model.cursor_row = 0;
    const std::string first = attach(true, false, 4, 2);
    EXPECT_EQ(visible(first),
              visible("\x1b[?7l\x1b[0m\x1b[?25l\x1b[1;1H\x1b[37;40mABCD\x1b[2;1HIJKL"));
    put_model_cell(2, 3, 'r', 0x07); // below the terminal
    put_model_cell(6, 1, 'f', 0x07); // right of it
    EXPECT_EQ(frame(), "");
    pc_model.cursor_column = 2; // now inside: shown
    EXPECT_EQ(visible(frame()), visible("\x1b[1;3H\x1b[?25h"));
}

// 80x24, the most common default size: the notice row is the one left
// out, so the status line with the palette file's name stays in sight.
TEST_F(TerminalFrontTest, On80By24TheTopRowIsLeftOut) {
    put_model_text(1, 1, "notice", 0x1E);
    put_model_text(1, 2, "second", 0x07);
    put_model_text(1, 25, "status", 0x1E);
    const std::string first = attach(true, false, 80, 24);
    EXPECT_EQ(first.find("notice"), std::string::npos);
    EXPECT_EQ(count_of(first, "H"), 24u) << "one move to the start of each row";
    EXPECT_EQ(first.rfind("\x1b[?7l\x1b[0m\x1b[?25l\x1b[1;1H\x1b[37;40msecond", 0), 0u)
        << visible(first.substr(0, 60));
    EXPECT_NE(first.find("\x1b[24;1H\x1b[93;44mstatus"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[25;"), std::string::npos);
    put_model_cell(3, 3, 'x', 0x07);
    EXPECT_EQ(visible(frame()), visible("\x1b[2;3Hx")) << "row 3 of the PC is row 2 here";
    // A visible cursor in the top row (the blank screen at the end of a
    // run) brings the top row back, cursor and all.
    pc_model.cursor_visible = true;
    pc_model.cursor_column = 0;
    pc_model.cursor_row = 0;
    const std::string end = frame();
    EXPECT_NE(end.find("\x1b[1;1H\x1b[93;44mnotice"), std::string::npos)
        << visible(end.substr(0, 60));
    EXPECT_EQ(count_of(end, "\x1b[24;1H"), 1u);
    EXPECT_EQ(end.find("status"), std::string::npos) << "the status row is now below the terminal";
    EXPECT_TRUE(end.size() >= 12 && end.compare(end.size() - 12, 12, "\x1b[1;1H\x1b[?25h") == 0)
        << visible(end.substr(end.size() - 30));
}

// Other small sizes show what fits from the top left, 24 rows included.
TEST_F(TerminalFrontTest, OtherSmallTerminalsShowTheTopLeft) {
    put_model_text(1, 1, "notice", 0x1E);
    for (const int columns : {79, 60}) {
        const std::string first = attach(true, false, columns, 24);
        EXPECT_EQ(first.rfind("\x1b[?7l\x1b[0m\x1b[?25l\x1b[1;1H\x1b[93;44mnotice", 0), 0u)
            << columns << ": " << visible(first.substr(0, 60));
        pc_front_end.end();
        written();
    }
}

TEST_F(TerminalFrontTest, LargerTerminalShowsTheScreenTopLeft) {
    const std::string first = attach(true, false, 100, 30);
    EXPECT_EQ(first.rfind("\x1b[?7l\x1b[0m\x1b[2J", 0), 0u) << visible(first.substr(0, 40));
    EXPECT_EQ(count_of(first, "H"), 25u) << "one move to the start of each row";
    EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[26;"), std::string::npos);
    EXPECT_EQ(count_of(first, " "), 2000u);
}

TEST_F(TerminalFrontTest, CursorIsHiddenWhileCellsAreDrawnThenPlaced) {
    attach(true, false);
    pc_model.cursor_visible = true;
    pc_model.cursor_column = 2;
    pc_model.cursor_row = 1;
    EXPECT_EQ(visible(frame()), visible("\x1b[2;3H\x1b[?25h"));
    put_model_cell(10, 5, 'q', 0x07);
    EXPECT_EQ(visible(frame()), visible("\x1b[?25l\x1b[5;10Hq\x1b[2;3H\x1b[?25h"));
    pc_model.cursor_visible = false;
    EXPECT_EQ(visible(frame()), visible("\x1b[?25l"));
}

TEST_F(TerminalFrontTest, EndGivesTheTerminalBackAndTheNextFrameIsWhole) {
    attach(true, false);
    pc_front_end.end();
    EXPECT_EQ(visible(written()), visible("\x1b[0m\x1b[?7h\x1b[?25h"));
    pc_front_end.end();
    EXPECT_EQ(written(), "") << "given back once";
    EXPECT_TRUE(pc_front_end.begin());
    put_model_cell(1, 1, 'a', 0x07);
    const std::string again = frame();
    EXPECT_EQ(again.rfind("\x1b[?7l", 0), 0u) << visible(again.substr(0, 20));
    EXPECT_EQ(count_of(again, " "), 1999u);
}

TEST_F(TerminalFrontTest, ResizeRepaintsEverything) {
    attach(true, false);
    raise(SIGWINCH);
    const std::string again = frame();
    EXPECT_EQ(again.rfind("\x1b[?7l", 0), 0u) << visible(again.substr(0, 20));
    EXPECT_EQ(count_of(again, " "), 2000u);
    EXPECT_EQ(frame(), "");
}

TEST_F(TerminalFrontTest, BatchRunWritesNothing) {
    terminal_front_use(fileno(out), -1, false, nullptr);
    EXPECT_FALSE(pc_front_end.begin());
    put_model_text(1, 1, "hello", 0x1F);
    EXPECT_EQ(frame(), "");
    pc_front_end.end();
    EXPECT_EQ(written(), "");
}

// The 256-colour palette's entries 16 to 255 as xterm and its kind set them:
// a 6x6x6 cube of levels 0, 95, 135, ... 255, then 24 greys from 8 by 10.
void palette_rgb(int entry, double rgb[3]) {
    if (entry >= 232) {
        rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (entry - 232);
        return;
    }
    const int cube[3] = {(entry - 16) / 36, (entry - 16) / 6 % 6, (entry - 16) % 6};
    for (int i = 0; i < 3; ++i)
        rgb[i] = cube[i] == 0 ? 0 : 55 + 40 * cube[i];
}

// WCAG's contrast of two colours: relative luminance of sRGB.
double luminance(const double rgb[3]) {
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255;
        linear[i] = c <= 0.03928 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

double contrast(const double a[3], const double b[3]) {
    const double la = luminance(a), lb = luminance(b);
    return (fmax(la, lb) + 0.05) / (fmin(la, lb) + 0.05);
}

TEST(Palette256, EachPcColourIsTheNearestEntry) {
    for (int colour = 0; colour < 16; ++colour) {
        int nearest = 0;
        double best = 1e9;
        for (int entry = 16; entry < 256; ++entry) {
            double rgb[3];
            palette_rgb(entry, rgb);
            double distance = 0;
            for (int i = 0; i < 3; ++i)
                distance += (rgb[i] - vga_text_rgb[colour][i]) * (rgb[i] - vga_text_rgb[colour][i]);
            if (distance < best) best = distance, nearest = entry;
        }
        EXPECT_EQ(ansi_palette256[colour], nearest) << "PC colour " << colour;
    }
}

// The result box is light grey: its result line white, its prompt yellow.
TEST(Palette256, TheResultBoxKeepsAtLeastTheVgaContrast) {
    struct Case {
        const char *what;
        int foreground, background;
        double vga; // as the VGA shows it, to two places
    };
    const Case cases[] = {
        {"the result line, white on light grey", 15, 7, 2.32},
        {"Done, Press a key!, yellow on light grey", 14, 7, 2.18},
    };
    for (const Case &c : cases) {
        double vga_fg[3], vga_bg[3], fg[3], bg[3];
        for (int i = 0; i < 3; ++i) {
            vga_fg[i] = vga_text_rgb[c.foreground][i];
            vga_bg[i] = vga_text_rgb[c.background][i];
        }
        palette_rgb(ansi_palette256[c.foreground], fg);
        palette_rgb(ansi_palette256[c.background], bg);
        EXPECT_NEAR(contrast(vga_fg, vga_bg), c.vga, 0.005) << c.what;
        EXPECT_GE(contrast(fg, bg), contrast(vga_fg, vga_bg)) << c.what;
    }
}

TEST_F(TerminalFrontTest, TheAlternateScreenIsTakenWithTheFirstFrameAndLeftAtTheEnd) {
    const AnsiView view = {true, false, 80, 25, false};
    terminal_front_use(fileno(out), -1, true, &view);
    terminal_front_use_screen_switch("\x1b[?1049h", "\x1b[?1049l");
    ASSERT_TRUE(pc_front_end.begin());
    const std::string first = frame();
    EXPECT_EQ(first.rfind("\x1b[?1049h\x1b[?7l\x1b[0m", 0), 0u) << visible(first.substr(0, 30));
    EXPECT_EQ(count_of(first, "1049"), 1u);
    raise(SIGWINCH);
    const std::string repaint = frame();
    EXPECT_EQ(repaint.rfind("\x1b[?7l", 0), 0u)
        << "still on it: " << visible(repaint.substr(0, 20));
    pc_front_end.end();
    EXPECT_EQ(visible(written()), visible("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"));
    // Without a switch (the test's default) nothing of it is sent.
    attach(true, false);
    pc_front_end.end();
    EXPECT_EQ(visible(written()), visible("\x1b[0m\x1b[?7h\x1b[?25h"));
}

// The encoder compares only the damage spans it is given: the model's
// changes are all inside them.
TEST_F(TerminalFrontTest, OnlyTheDamageSpansAreCompared) {
    attach(true, false);
    put_model_text(5, 3, "AB", 0x1F);
    FrontFrame spans = model_frame();
    for (int row = 0; row < FRONT_ROWS; ++row)
        spans.changed_from[row] = spans.changed_to[row] = 0;
    pc_front_end.present(&spans);
    EXPECT_EQ(written(), "") << "no span, no cell";
    put_model_cell(9, 3, 'C', 0x1F);
    spans.changed_from[2] = 3;
    spans.changed_to[2] = 10;
    pc_front_end.present(&spans);
    EXPECT_EQ(visible(written()), visible("\x1b[3;9H\x1b[97;44mC")) << "the span's changed cell";
}

// Frames through the model's clock, each encoded twice: bounded by the
// clock's damage spans and comparing every cell. The bytes must agree.
struct TwoEncoders {
    AnsiView view;
    AnsiEncoder bounded, whole;
    char bounded_bytes[ANSI_FRAME_SIZE], whole_bytes[ANSI_FRAME_SIZE];
    int frames, differing;
    size_t bytes;
};
TwoEncoders two;

const FrontEnd comparing = {
    [] { return true; },
    [](const FrontFrame *frame) {
        FrontFrame every = *frame;
        for (int row = 0; row < FRONT_ROWS; ++row) {
            every.changed_from[row] = 0;
            every.changed_to[row] = FRONT_COLUMNS;
        }
        const size_t a = ansi_encode(&two.bounded, frame, &two.view, two.bounded_bytes);
        const size_t b = ansi_encode(&two.whole, &every, &two.view, two.whole_bytes);
        ++two.frames;
        two.bytes += a;
        if (a != b || memcmp(two.bounded_bytes, two.whole_bytes, a) != 0) ++two.differing;
    },
    [](uint8_t *, int) { return 0; },
    [] { return FRONT_ENDED; },
    [] {},
    nullptr,
};

TEST(TerminalDamage, FramesBoundedByTheClocksSpansAreTheFramesOfEveryCell) {
    const AnsiView views[] = {
        {true, false, 80, 25, false}, {false, true, 80, 24, false}, {true, false, 50, 20, true}};
    for (const AnsiView &view : views) {
        SCOPED_TRACE(std::to_string(view.columns) + "x" + std::to_string(view.rows));
        two = TwoEncoders{};
        two.view = view;
        ansi_forget(&two.bounded);
        ansi_forget(&two.whole);
        pc_interrupts_reset();
        pc_model_reset(3);
        pc_use_front_end(&comparing);
        ASSERT_TRUE(pc_session_begin());
        // Cell stores, BIOS writes, console text that wraps and scrolls, a
        // cleared screen: each followed by a frame or not.
        for (int step = 0; step < 400; ++step) {
            const uint8_t cell[4] = {static_cast<uint8_t>('a' + step % 26),
                                     static_cast<uint8_t>(step * 7),
                                     static_cast<uint8_t>('A' + step % 26), 0x1E};
            video_store(COLOUR_TEXT_SEGMENT, static_cast<uint16_t>((step * 331) % 3998 & ~1), cell,
                        4);
            if (step % 5 == 0) {
                console_move(step % 80 + 1, step % 25 + 1);
                bios_write_cell('#', static_cast<uint8_t>(step), static_cast<uint16_t>(step % 90));
            }
            if (step % 9 == 0) {
                console_set_attribute(static_cast<uint8_t>(step));
                for (const char *c = "a line of console text that runs on "; *c; ++c)
                    console_put_char(static_cast<uint8_t>(*c));
            }
            if (step == 200) console_clear();
            if (step % 3 == 0) pc_frame_now();
        }
        pc_session_end();
        pc_use_front_end(nullptr);
        EXPECT_GT(two.frames, 100);
        EXPECT_GT(two.bytes, 10000u);
        EXPECT_EQ(two.differing, 0) << "of " << two.frames << " frames";
    }
    pc_model_reset(3);
}

} // namespace
