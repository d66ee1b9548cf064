// The run screen: frame, header panel, progress bar, result box, the
// console given back, a whole screen against its golden file, and a whole
// run in process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "image/pcx_header.h"
#include "image/scan.h"
#include "platform/console.h"
#include "platform/files.h"
#include "screen/cells.h"
#include "screen/progress.h"
#include "screen/run_screen.h"
#include "test_screen_support.h"

namespace {

// The values the run screen shows of a header.
const HeaderValues *shown(const PcxHeader &header) {
    static HeaderValues values;
    values = header_values(&header);
    return &values;
}

PcxHeader header_with(int xmax, int ymax, uint8_t version = 5, uint8_t encoding = 1,
                      uint8_t planes = 1) {
    PcxHeader header;
    memset(&header, 0, sizeof header);
    header.raw[0] = 0x0A;
    header.raw[1] = version;
    header.raw[2] = encoding;
    header.raw[3] = 8;
    header.raw[8] = static_cast<uint8_t>(xmax);
    header.raw[9] = static_cast<uint8_t>(xmax >> 8);
    header.raw[10] = static_cast<uint8_t>(ymax);
    header.raw[11] = static_cast<uint8_t>(ymax >> 8);
    header.raw[65] = planes;
    decode_header(&header);
    return header;
}

class RunScreenTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        strcpy(pal_name, "TEST.PAL");
    }
};

// Row 25 and the other fixed texts of the frame.
TEST_F(RunScreenTest, FrameBarsCrosshatchAndStatusLine) {
    const PcxHeader header = header_with(319, 199);
    setup_screen("TEST.PCX", pal_name, shown(header));

    const std::string status = "TINVEX \xF0 Palette Optimizer for NEOPAINT (Create a TEST.PAL)";
    const int end = 3 + static_cast<int>(status.size());
    EXPECT_EQ(text_at(3, 25, static_cast<int>(status.size())), status);
    for (int column = 1; column <= 80; ++column) {
        const bool text = column >= 3 && column < end;
        EXPECT_EQ(attr_at(column, 25), text ? 0x1E : 0x1F) << column;
        if (!text) {
            EXPECT_EQ(char_at(column, 25), ' ') << column;
        }
    }

    // The notice: one line of yellow on blue from column 3, blue bar around it.
    int notice_end = 81; // one past its last character
    while (notice_end > 3 && char_at(notice_end - 1, 1) == ' ')
        --notice_end;
    EXPECT_GT(notice_end - 3, 20);
    EXPECT_LE(notice_end - 3, 78);
    for (int column = 1; column <= 80; ++column) {
        const bool text = column >= 3 && column < notice_end;
        EXPECT_EQ(attr_at(column, 1), text ? 0x1E : 0x1F) << column;
    }

    // The crosshatch shows around the window and its shadow.
    for (int row = 2; row <= 24; ++row)
        for (int column = 1; column <= 80; ++column) {
            const bool window = column >= 7 && column <= 74 && row >= 6 && row <= 22;
            if (window) continue;
            ASSERT_EQ(char_at(column, row), 0xC5) << column << "," << row;
            ASSERT_EQ(attr_at(column, row), 0x07) << column << "," << row;
        }
    // The shadow keeps the crosshatch, in dark grey.
    EXPECT_EQ(char_at(73, 10), 0xC5);
    EXPECT_EQ(attr_at(73, 10), 0x08);
    EXPECT_EQ(char_at(7, 22), 0xC5);
    EXPECT_EQ(attr_at(7, 22), 0x07);
    EXPECT_EQ(char_at(8, 22), 0xC5);
    EXPECT_EQ(attr_at(8, 22), 0x08);
    EXPECT_EQ(text_at(37, 7, 6), "TINVEX");
    EXPECT_FALSE(pc_model.cursor_visible);
}

TEST_F(RunScreenTest, SetupClearsWhateverWasThere) {
    fill_pattern();
    const PcxHeader header = header_with(319, 199);
    setup_screen("TEST.PCX", pal_name, shown(header));
    // Every cell was drawn: no attribute of the pattern (0x20 to 0x2C) is left.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_FALSE(attr_at(column, row) >= 0x20 && attr_at(column, row) <= 0x2C)
                << column << "," << row;
        }
    // No letter of the pattern is left in the crosshatch.
    EXPECT_EQ(char_at(5, 5), 0xC5);
    EXPECT_EQ(char_at(80, 24), 0xC5);
}

struct HeaderCase {
    int xmax, ymax;
    uint8_t version, encoding, planes;
    const char *version_text, *encoding_text, *resolution, *colour;
};

TEST_F(RunScreenTest, HeaderValuesShownSigned) {
    const HeaderCase cases[] = {
        {319, 199, 5, 1, 1, "5", "1", "320x200", "1"},
        {319, 199, 200, 0x80, 0xFF, "-56", "-128", "320x200", "-1"},
        {0xFFFF, 199, 5, 1, 1, "5", "1", "0x200", "1"},
        {0x7FFF, 0xFFFE, 127, 0, 3, "127", "0", "-32768x-1", "3"},
        {0, 0, 0, 0, 0, "0", "0", "1x1", "0"},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.resolution);
        use_mode(3);
        const PcxHeader header = header_with(c.xmax, c.ymax, c.version, c.encoding, c.planes);
        setup_screen("TEST.PCX", pal_name, shown(header));
        const struct {
            int row;
            const char *label, *value;
        } lines[] = {{12, "Version", c.version_text},
                     {13, "Encoding", c.encoding_text},
                     {14, "Resolution", c.resolution},
                     {15, "Color", c.colour}};
        for (const auto &line : lines) {
            const int label = static_cast<int>(strlen(line.label));
            const int value = static_cast<int>(strlen(line.value));
            EXPECT_EQ(text_at(10, line.row, label + 1), std::string(line.label) + " ");
            EXPECT_EQ(attr_at(10, line.row), 0x31);
            EXPECT_EQ(text_at(22, line.row, value + 1), std::string(line.value) + " ");
            for (int i = 0; i < value; ++i)
                EXPECT_EQ(attr_at(22 + i, line.row), 0x30);
            EXPECT_EQ(attr_at(22 + value, line.row), 0x3F); // the window behind
        }
    }
}

TEST_F(RunScreenTest, TitleRuleAndScale) {
    const PcxHeader header = header_with(319, 199);
    setup_screen("TEST.PCX", pal_name, shown(header));
    const std::string title = "PCX Informations for TEST.PCX";
    EXPECT_EQ(text_at(10, 10, static_cast<int>(title.size()) + 1), title + " ");
    EXPECT_EQ(attr_at(10, 10), 0x3F);

    EXPECT_EQ(text_at(8, 17, 65), std::string(64, '\xDC') + "\xDB");
    for (int column = 8; column <= 71; ++column)
        EXPECT_EQ(attr_at(column, 17), 0x39) << column;

    const std::string dots(28, '\xFA');
    const std::string scale = "0" + dots + "50" + dots + "100";
    ASSERT_EQ(scale.size(), 62u);
    EXPECT_EQ(text_at(9, 19, 62), scale);
    for (int column = 9; column <= 70; ++column) {
        EXPECT_EQ(attr_at(column, 19), 0x30) << column;
        EXPECT_EQ(char_at(column, 20), ' ') << column; // the bar starts empty
        EXPECT_EQ(attr_at(column, 20), 0x3F) << column;
    }
}

// The number of bar cells on row 20, checking that they are contiguous
// from column 9 and drawn light red on black.
int bar_on_screen() {
    int cells = 0;
    while (cells < 62 && char_at(9 + cells, 20) == 0xDB && attr_at(9 + cells, 20) == 0x0C)
        ++cells;
    for (int column = 9 + cells; column <= 70; ++column)
        if (char_at(column, 20) == 0xDB)
            ADD_FAILURE() << "bar cell out of place at column " << column;
    if (char_at(8, 20) == 0xDB) ADD_FAILURE() << "bar cell before column 9";
    return cells;
}

// A report as the scan makes it: only once the counter reaches the count
// that the bar asked for.
void report_progress(int32_t counter, int32_t total) {
    if (counter >= progress_next) advance_progress(counter, total);
}

struct ProgressCase {
    const char *what;
    int32_t total;
    std::vector<int32_t> counters; // the reports, in order
    int cells;
};

TEST_F(RunScreenTest, ProgressArithmetic) {
    std::vector<int32_t> ten;
    for (int32_t i = 0; i < 10; ++i)
        ten.push_back(i);
    const ProgressCase cases[] = {
        {"half the total", 64000, {32000}, 31},
        {"ten single pixels", 10, ten, 56},
        {"2x1 as one run of two", 2, {1}, 31},
        {"1x1", 1, {0}, 0},
        {"total 0", 0, {0, 1, 5}, 0},
        {"negative total", -32768, {0, 1, 40000}, 0},
        {"the last pixel", 64000, {63999}, 62},
        {"an overshooting run", 10, {8, 12, 70}, 62},
        {"a huge total", INT32_MAX, {INT32_MAX / 2, INT32_MAX - 1}, 62},
        {"a huge total, half", INT32_MAX, {INT32_MAX / 2}, 31},
        {"beyond 34,087,042 pixels", 40000000, {20000000, 39999999}, 62},
    };
    for (const ProgressCase &c : cases) {
        SCOPED_TRACE(c.what);
        use_mode(3);
        for (int32_t counter : c.counters)
            report_progress(counter, c.total);
        EXPECT_EQ(cells_drawn, c.cells);
        EXPECT_EQ(bar_on_screen(), c.cells);
    }
}

TEST_F(RunScreenTest, ProgressReportOfTheSameCellsDrawsNothing) {
    advance_progress(5, 63);
    ASSERT_EQ(bar_on_screen(), 5);
    pc_model_reset(3); // wipe the bar: a report that redraws would show
    advance_progress(5, 63);
    advance_progress(5, 63);
    EXPECT_EQ(char_at(9, 20), ' ');
    EXPECT_EQ(cells_drawn, 5);
    advance_progress(7, 63); // only the new cells are drawn
    EXPECT_EQ(char_at(13, 20), ' ');
    EXPECT_EQ(char_at(14, 20), 0xDB);
    EXPECT_EQ(char_at(15, 20), 0xDB);
    EXPECT_EQ(char_at(16, 20), ' ');
}

struct ResultCase {
    int count;
    bool saved;
    const char *line, *prompt;
    uint8_t prompt_attribute;
};

TEST_F(RunScreenTest, ResultLines) {
    const ResultCase cases[] = {
        {1, true, "0/256 used, 100% optimized", "Done, Press a key!", 0x7E},
        {17, true, "16/256 used, 94% optimized", "Done, Press a key!", 0x7E},
        {256, true, "255/256 used, 0% optimized", "Done, Press a key!", 0x7E},
        {128, true, "127/256 used, 50% optimized", "Done, Press a key!", 0x7E},
        {3, true, "2/256 used, 99% optimized", "Done, Press a key!", 0x7E},
        {17, false, "16/256 used, 94% optimized", "Not saved, Press a key!", 0x7C},
    };
    for (const ResultCase &c : cases) {
        SCOPED_TRACE(c.line);
        use_mode(3);
        const PcxHeader header = header_with(319, 199);
        setup_screen("TEST.PCX", pal_name, shown(header));
        show_result(c.count, c.saved);
        const int line = static_cast<int>(strlen(c.line));
        const int prompt = static_cast<int>(strlen(c.prompt));
        EXPECT_EQ(text_at(26, 11, line + 2), " " + std::string(c.line) + " ");
        for (int i = 0; i < line; ++i)
            EXPECT_EQ(attr_at(27 + i, 11), 0x7F) << i;
        EXPECT_EQ(attr_at(27 + line, 11), 0x78); // the box's inside
        EXPECT_EQ(text_at(26, 13, prompt + 2), " " + std::string(c.prompt) + " ");
        for (int i = 0; i < prompt; ++i)
            EXPECT_EQ(attr_at(27 + i, 13), c.prompt_attribute) << i;
    }
}

TEST_F(RunScreenTest, RestoreConsoleLeavesABlankWhiteOnBlackScreen) {
    for (uint8_t mode : {3, 7}) {
        use_mode(mode);
        const PcxHeader header = header_with(319, 199);
        setup_screen("TEST.PCX", pal_name, shown(header));
        show_result(17, true);
        console_move(30, 12);
        restore_console();
        for (int i = 0; i < TEXT_BUFFER_SIZE; i += 2) {
            ASSERT_EQ(pc_model.text[i], ' ') << i;
            ASSERT_EQ(pc_model.text[i + 1], 0x0F) << i;
        }
        EXPECT_EQ(console_attribute(), 0x0F);
        EXPECT_EQ(console_column(), 1);
        EXPECT_EQ(console_row(), 1);
        EXPECT_TRUE(pc_model.cursor_visible);
    }
}

// --- The whole screen against a golden file ---------------------------------

// Code page 437 as Unicode, for the bytes the screen uses.
std::string shown(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    switch (byte) {
    case 0xB3:
        return "│";
    case 0xBF:
        return "┐";
    case 0xC0:
        return "└";
    case 0xC4:
        return "─";
    case 0xC5:
        return "┼";
    case 0xD9:
        return "┘";
    case 0xDA:
        return "┌";
    case 0xDB:
        return "█";
    case 0xDC:
        return "▄";
    case 0xDF:
        return "▀";
    case 0xF0:
        return "≡";
    case 0xFA:
        return "·";
    }
    char hex[8];
    snprintf(hex, sizeof hex, "<%02X>", byte);
    return hex;
}

std::vector<std::string> screen_lines() {
    std::vector<std::string> lines;
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        for (int column = 1; column <= 80; ++column)
            line += shown(char_at(column, row));
        lines.push_back(line);
    }
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        for (int column = 1; column <= 80; ++column) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02X", attr_at(column, row));
            line += hex;
        }
        lines.push_back(line);
    }
    return lines;
}

// The build names the source folder (__FILE__ is relative in builds
// that map their paths).
std::string golden_path(const char *name) {
    return std::string(SOURCE_DIR "/tests/unit/") + name;
}

// The first 25 lines of a golden file are the characters, the next 25 the
// attributes as two hex digits per cell. TINVEX_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const char *name) {
    const std::vector<std::string> lines = screen_lines();
    const std::string path = golden_path(name);
    if (getenv("TINVEX_UPDATE_GOLDEN")) {
        FILE *file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path;
        for (const std::string &line : lines)
            fprintf(file, "%s\n", line.c_str());
        fclose(file);
    }
    FILE *file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr) << path;
    std::vector<std::string> expected;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, file)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        expected.push_back(line);
    }
    fclose(file);
    ASSERT_EQ(expected.size(), lines.size()) << path;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << (i < 25 ? "characters of row " : "attributes of row ")
                                         << i % 25 + 1 << " (" << name << ")";
}

// A run's screen at the key wait: frame, window, panel, half a bar, box.
void draw_result_screen() {
    strcpy(pal_name, "SUNSET.PAL");
    const PcxHeader header = header_with(319, 199);
    setup_screen("SUNSET.PCX", pal_name, shown(header));
    advance_progress(32000, 64000);
    show_result(17, true);
}

TEST_F(RunScreenTest, WholeScreenInColour) {
    draw_result_screen();
    expect_golden("test_screen_colour.golden");
}

TEST_F(RunScreenTest, WholeScreenInMonochrome) {
    use_mode(7);
    draw_result_screen();
    expect_golden("test_screen_mono.golden");
}

// --- A whole run in process --------------------------------------------------

class WholeRunTest : public ScreenTest {
  protected:
    std::string folder, previous;
    void SetUp() override {
        ScreenTest::SetUp();
        char pattern[] = "/tmp/tinvex-screen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previous.c_str()), 0);
        const std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        ScreenTest::TearDown();
    }
};

std::string source_root() {
    return SOURCE_DIR;
}

TEST_F(WholeRunTest, RunEndsWithABlankScreenAndTheCursorBack) {
    const std::string copy = "cp '" + source_root() + "/examples/sunset.pcx' .";
    ASSERT_EQ(system(copy.c_str()), 0);
    fill_pattern();
    char program[] = "tinvex", arg[] = "sunset";
    char *argv[] = {program, arg, nullptr};
    EXPECT_EQ(run_program(2, argv), 0);

    EXPECT_EQ(access("SUNSET.PAL", F_OK), 0);
    EXPECT_GT(used_colours.count, 1);
    EXPECT_GT(cells_drawn, 0);
    EXPECT_LE(cells_drawn, 62);
    for (int i = 0; i < TEXT_BUFFER_SIZE; i += 2) {
        ASSERT_EQ(pc_model.text[i], ' ') << i;
        ASSERT_EQ(pc_model.text[i + 1], 0x0F) << i;
    }
    EXPECT_EQ(console_column(), 1);
    EXPECT_EQ(console_row(), 1);
    EXPECT_TRUE(pc_model.cursor_visible);
    EXPECT_EQ(video.segment, 0xB800);
}

// Only the file's own name is upper-cased: the status bar shows the palette
// file as written, in the folder typed, also where a folder of another case
// exists beside it.
TEST_F(WholeRunTest, PaletteFileInTheFolderAsTyped) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("SUB", 0755), 0);
    const std::string copy = "cp '" + source_root() + "/examples/sunset.pcx' sub/";
    ASSERT_EQ(system(copy.c_str()), 0);
    char program[] = "tinvex", arg[] = "sub/sunset";
    char *argv[] = {program, arg, nullptr};
    EXPECT_EQ(run_program(2, argv), 0);
    EXPECT_STREQ(pal_name, "sub/SUNSET.PAL");
    EXPECT_STREQ(pcx_name, "SUB/SUNSET.PCX");
    EXPECT_EQ(access("sub/SUNSET.PAL", F_OK), 0);
    EXPECT_NE(access("SUB/SUNSET.PAL", F_OK), 0);
}

// The bar after a real scan: the last report is made before the last
// item's pixels are counted.
TEST_F(WholeRunTest, BarAfterTheScanOfSmallImages) {
    struct Case {
        const char *what;
        int xmax, ymax;
        std::vector<uint8_t> data;
        int cells;
    };
    const Case cases[] = {
        {"1x1", 0, 0, {0x05}, 0},
        {"2x1 as one run", 1, 0, {0xC2, 0x07}, 31},
        {"10 single pixels", 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 56},
        {"a run inside", 3, 0, {0x01, 0xC2, 0x02, 0x03}, 47},
        {"a run past the end", 3, 0, {0x01, 0x02, 0xC9, 0x05}, 62},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        use_mode(3);
        reset_scan();
        PcxHeader header = header_with(c.xmax, c.ymax);
        std::vector<uint8_t> bytes(header.raw, header.raw + 128);
        bytes.insert(bytes.end(), c.data.begin(), c.data.end());
        bytes.push_back(0x0C);
        bytes.resize(bytes.size() + 768, 0);
        FILE *file = fopen("small.pcx", "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);

        DosStream *stream = stream_open("small.pcx");
        ASSERT_NE(stream, nullptr);
        read_header(stream);
        strcpy(pal_name, "SMALL.PAL");
        setup_screen("SMALL.PCX", pal_name, shown(pcx_header));
        set_scan_report(advance_progress);
        scan_image(stream);
        stream_close(stream);
        EXPECT_EQ(bar_on_screen(), c.cells);
    }
}

} // namespace
