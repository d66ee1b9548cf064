// Helpers for the terminal front-end tests: frames of the PC model go to a
// temporary file through the terminal front-end, and each frame's bytes
// are read back from it.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "driver/run.h"
#include "image/pcx_header.h"
#include "platform/pc/keyboard_port.h"
#include "platform/pc/pc_model.h"
#include "platform/terminal/front_end_terminal.h"
#include "screen/progress.h"
#include "screen/run_screen.h"

// Writes the character and attribute of one cell of the model, (column,
// row) from 1.
inline void put_model_cell(int column, int row, uint8_t character, uint8_t attribute) {
    const int at = ((row - 1) * SCREEN_COLUMNS + column - 1) * 2;
    pc_model.text[at] = character;
    pc_model.text[at + 1] = attribute;
}

inline void put_model_text(int column, int row, const char *text, uint8_t attribute) {
    for (int i = 0; text[i]; ++i)
        put_model_cell(column + i, row, static_cast<uint8_t>(text[i]), attribute);
}

// A run's screen at the key wait, with the header of a 320x200 image: the
// title window with the result box over it (frame columns 24 to 56, rows 8
// to 13 from 0; with its bevel and shadow columns 23 to 58, rows 7 to 15),
// the prompt on row 12; the bar as far as done of total, where total is set.
inline void draw_result_screen(long done = 0, long total = 0) {
    PcxHeader header;
    memset(&header, 0, sizeof header);
    const uint8_t raw[] = {0x0A, 5, 1, 8, 0, 0, 0, 0, 0x3F, 0x01, 0xC7, 0x00};
    memcpy(header.raw, raw, sizeof raw);
    header.raw[65] = 1;
    decode_header(&header);
    strcpy(pal_name, "SUNSET.PAL");
    const HeaderValues shown = header_values(&header);
    setup_screen("SUNSET.PCX", pal_name, &shown);
    if (total) advance_progress(done, total);
    show_result(17, true);
}

// The model as the frame the clock would hand over.
inline FrontFrame model_frame() {
    FrontFrame frame{};
    frame.text = pc_model.text;
    frame.video_mode = pc_model.video_mode;
    frame.cursor_column = pc_model.cursor_column;
    frame.cursor_row = pc_model.cursor_row;
    frame.cursor_visible = pc_model.cursor_visible;
    for (int row = 0; row < FRONT_ROWS; ++row)
        frame.changed_to[row] = FRONT_COLUMNS;
    return frame;
}

class TerminalFrontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        out = tmpfile();
        ASSERT_NE(out, nullptr);
        pc_interrupts_reset();
        pc_model_reset(3);
        pc_model.cursor_visible = false;
    }
    void TearDown() override {
        pc_front_end.end();
        terminal_front_reset();
        fclose(out);
        pc_model_reset(3);
    }

    // Begins on a terminal of this kind and takes the first frame.
    std::string attach(bool utf8, bool truecolour, int columns = 80, int rows = 25,
                       bool palette256 = false) {
        const AnsiView view = {utf8, truecolour, columns, rows, palette256};
        terminal_front_use(fileno(out), -1, true, &view);
        EXPECT_TRUE(pc_front_end.begin());
        return frame();
    }

    // Presents the model and answers what was written since the last call.
    std::string frame() {
        const FrontFrame now = model_frame();
        pc_front_end.present(&now);
        return written();
    }

    std::string written() {
        const int fd = fileno(out);
        const off_t size = lseek(fd, 0, SEEK_END);
        std::string bytes(static_cast<size_t>(size), '\0');
        if (size > 0) {
            EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), size);
        }
        EXPECT_EQ(ftruncate(fd, 0), 0);
        lseek(fd, 0, SEEK_SET);
        return bytes;
    }

    FILE *out = nullptr;
};

// Escape bytes shown readably in failure messages.
inline std::string visible(const std::string &bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == 0x1B)
            text += "\\e";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else
            text += static_cast<char>(c);
    }
    return text;
}

inline size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
