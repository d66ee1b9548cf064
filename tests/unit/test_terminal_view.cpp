// The view of a terminal smaller than the PC screen: it follows the topmost
// window, so that the result box and its prompt are in sight at the key
// wait, and its corner says that the whole screen needs 80x25.
#include <string.h>

#include "platform/console.h"
#include "platform/terminal/view.h"
#include "test_terminal_support.h"

namespace {

struct Span {
    int left, top, right, bottom;
};
bool inside(const ViewPlace &place, int columns, int rows, const Span &span) {
    return span.left >= place.first_column && span.right < place.first_column + columns &&
           span.top >= place.first_row && span.bottom < place.first_row + rows;
}

TEST_F(TerminalFrontTest, TheViewKeepsTheResultBoxInSight) {
    draw_result_screen();
    const FrontFrame frame = model_frame();
    const Span box = {23, 7, 58, 15}, prompt = {26, 12, 43, 12}, result = {26, 10, 51, 10};
    struct Case {
        int columns, rows;
        bool whole_box; // the box with its bevel and shadow fits
    };
    const Case cases[] = {{40, 10, true}, {60, 20, true},  {36, 9, true},  {79, 24, true},
                          {80, 20, true}, {120, 12, true}, {30, 7, false}, {20, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const ViewPlace place = view_place(c.columns, c.rows, &frame);
        const int columns = c.columns < 80 ? c.columns : 80, rows = c.rows < 25 ? c.rows : 25;
        EXPECT_GE(place.first_column, 0);
        EXPECT_GE(place.first_row, 0);
        EXPECT_LE(place.first_column + columns, 80);
        EXPECT_LE(place.first_row + rows, 25);
        EXPECT_EQ(inside(place, columns, rows, box), c.whole_box);
        EXPECT_TRUE(inside(place, columns, rows, prompt));
        if (c.columns >= 28) {
            EXPECT_TRUE(inside(place, columns, rows, result));
        }
        // The note in a corner, off the prompt's and the result's rows.
        ASSERT_NE(place.note, nullptr);
        const int length = static_cast<int>(strlen(place.note));
        EXPECT_EQ(place.note_column + length, columns);
        EXPECT_TRUE(place.note_row == 0 || place.note_row == rows - 1);
        EXPECT_NE(place.note_row + place.first_row, prompt.top);
        EXPECT_NE(place.note_row + place.first_row, result.top);
        EXPECT_STREQ(place.note, strlen(view_note_text) <= static_cast<size_t>(columns)
                                     ? view_note_text
                                     : view_short_note_text);
    }
    // Where the screen is all there, or 80x24, nothing of this.
    for (const auto &[columns, rows, first_row] :
         {std::tuple{80, 25, 0}, {100, 40, 0}, {80, 24, 1}}) {
        const ViewPlace place = view_place(columns, rows, &frame);
        EXPECT_EQ(place.first_column, 0);
        EXPECT_EQ(place.first_row, first_row);
        EXPECT_EQ(place.note, nullptr);
    }
}

// On 40x10 the first frame shows the box from its place, with the note;
// changes come through at that place, and those out of sight do not. The
// blank screen at the end of the run is shown from the top left, cursor
// and all, without a note: nothing is out of sight.
TEST_F(TerminalFrontTest, A40By10TerminalShowsTheBoxAndTheNote) {
    draw_result_screen();
    const FrontFrame page = model_frame();
    const ViewPlace place = view_place(40, 10, &page);
    const std::string first = attach(true, false, 40, 10);
    const int prompt_row = 12 - place.first_row + 1, prompt_column = 26 - place.first_column + 1;
    const std::string prompt_at =
        "\x1b[" + std::to_string(prompt_row) + ";" + std::to_string(prompt_column) + "H";
    EXPECT_NE(first.find("Done, Press a key!"), std::string::npos);
    EXPECT_NE(first.find("The whole screen needs 80x25"), std::string::npos);
    EXPECT_EQ(first.find("TINVEX \xE2\x89\xA1"), std::string::npos)
        << "the status line is out of sight";
    put_model_cell(27, 13, 'd', 0x7E); // the prompt's D, in the box
    const std::string changed = frame();
    EXPECT_EQ(changed.rfind(prompt_at, 0), 0u) << visible(changed);
    EXPECT_EQ(changed.back(), 'd');
    put_model_cell(1, 25, 'x', 0x1F); // the status line
    EXPECT_EQ(frame(), "");
    // The run's end: the screen cleared, the cursor at the top left.
    console_set_attribute(0x0F);
    console_clear();
    pc_model.cursor_visible = true;
    const std::string end = frame();
    EXPECT_EQ(end.rfind("\x1b[?7l\x1b[0m", 0), 0u) << "drawn again from the top left";
    EXPECT_EQ(end.find("80x25"), std::string::npos);
    EXPECT_EQ(count_of(end, " "), 400u);
    EXPECT_TRUE(end.size() >= 12 && end.compare(end.size() - 12, 12, "\x1b[1;1H\x1b[?25h") == 0)
        << visible(end.substr(end.size() - 30));
}

TEST_F(TerminalFrontTest, TheTopmostWindowIsTheInnermostWholeFrame) {
    struct Case {
        const char *what;
        void (*draw)();
        bool found;
        ViewWindow window;
    };
    // A frame from (left, top) to (right, bottom), from 0: its corners in
    // the order top left, top right, bottom left, bottom right.
    static const auto frame_of = [](int left, int top, int right, int bottom, const char *corners,
                                    uint8_t across, uint8_t down) {
        for (int column = left; column <= right; ++column) {
            put_model_cell(column + 1, top + 1, across, 0x70);
            put_model_cell(column + 1, bottom + 1, across, 0x70);
        }
        for (int row = top; row <= bottom; ++row) {
            put_model_cell(left + 1, row + 1, down, 0x70);
            put_model_cell(right + 1, row + 1, down, 0x70);
        }
        put_model_cell(left + 1, top + 1, static_cast<uint8_t>(corners[0]), 0x70);
        put_model_cell(right + 1, top + 1, static_cast<uint8_t>(corners[1]), 0x70);
        put_model_cell(left + 1, bottom + 1, static_cast<uint8_t>(corners[2]), 0x70);
        put_model_cell(right + 1, bottom + 1, static_cast<uint8_t>(corners[3]), 0x70);
    };
    const Case cases[] = {
        {"none: the frame's crosshatch", [] { draw_frame("SUNSET.PAL"); }, false, {}},
        {"single lines",
         [] { frame_of(3, 2, 20, 6, "\xDA\xBF\xC0\xD9", 0xC4, 0xB3); },
         true,
         {3, 2, 20, 6}},
        {"double lines",
         [] { frame_of(0, 0, 79, 24, "\xC9\xBB\xC8\xBC", 0xCD, 0xBA); },
         true,
         {0, 0, 79, 24}},
        {"a dialog inside a window",
         [] {
             frame_of(0, 0, 79, 24, "\xC9\xBB\xC8\xBC", 0xCD, 0xBA);
             frame_of(30, 10, 50, 14, "\xDA\xBF\xC0\xD9", 0xC4, 0xB3);
         },
         true,
         {30, 10, 50, 14}},
        {"a dialog over a window's corner: the window's frame is broken",
         [] {
             frame_of(10, 5, 60, 20, "\xDA\xBF\xC0\xD9", 0xC4, 0xB3);
             frame_of(50, 15, 75, 22, "\xD5\xB8\xD4\xBE", 0xCD, 0xB3);
         },
         true,
         {50, 15, 75, 22}},
        {"an edge met by another line",
         [] {
             frame_of(3, 2, 20, 6, "\xDA\xBF\xC0\xD9", 0xC4, 0xB3);
             put_model_cell(4, 5, 0xC3, 0x70);  // a divider begins on the left edge
             put_model_cell(10, 3, 0xC2, 0x70); // and a line leaves the top one
         },
         true,
         {3, 2, 20, 6}},
        {"an edge with a gap",
         [] {
             frame_of(3, 2, 20, 6, "\xDA\xBF\xC0\xD9", 0xC4, 0xB3);
             put_model_cell(10, 7, ' ', 0x70);
         },
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pc_model_reset(3);
        c.draw();
        const FrontFrame frame = model_frame();
        ViewWindow window = {-1, -1, -1, -1};
        ASSERT_EQ(view_topmost_window(&frame, &window), c.found);
        if (!c.found) continue;
        EXPECT_EQ(window.left, c.window.left);
        EXPECT_EQ(window.top, c.window.top);
        EXPECT_EQ(window.right, c.window.right);
        EXPECT_EQ(window.bottom, c.window.bottom);
    }
}

} // namespace
