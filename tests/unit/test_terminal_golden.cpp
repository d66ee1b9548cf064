// The terminal front-end's exact escape stream for fixed screens, kept in
// golden files: a run's whole first frame and then one changed cell, in
// each colour form (24 bits, the 256-colour palette, the 16 named colours)
// and in monochrome, as UTF-8 and as ASCII. Any change in what the
// encoder sends shows here. TINVEX_UPDATE_GOLDEN=1 rewrites the files.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "screen/cells.h"
#include "test_terminal_support.h"

namespace {

// The stream as text: ESC as \e, other control bytes as \xNN, a backslash
// doubled, and a line break before each cursor move so that a change reads
// as a change of one line. The bytes themselves hold no line break.
std::string readable(const std::string &bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            const size_t end = bytes.find_first_of("ABCDEFGHJKSTfhlm", i + 2);
            if (end != std::string::npos && bytes[end] == 'H' && !text.empty()) text += '\n';
            text += "\\e";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + '\n';
}

std::string read_file(const std::string &path) {
    std::string text;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    fclose(file);
    return text;
}

std::string golden_path(const char *name) {
    return std::string(SOURCE_DIR "/tests/unit/test_terminal_") + name + ".golden";
}

class TerminalGoldenTest : public TerminalFrontTest {};

TEST_F(TerminalGoldenTest, FramesOfARunScreenByteForByte) {
    struct Case {
        const char *name;
        uint8_t mode;
        bool utf8;
        bool truecolour;
        bool palette256;
    };
    const Case cases[] = {
        {"colour-utf8-24bit", 3, true, true, false}, {"colour-utf8-256", 3, true, false, true},
        {"colour-ascii-16", 3, false, false, false}, {"mono-utf8", 7, true, false, false},
        {"mono-ascii", 7, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pc_model_reset(c.mode);
        detect_video();
        reset_progress();
        draw_result_screen(32000, 64000);
        pc_model.cursor_visible = false;
        const std::string first = attach(c.utf8, c.truecolour, 80, 25, c.palette256);
        advance_progress(33100, 64000); // one more cell of the bar
        const std::string one_cell = frame();
        const std::string text =
            "== first frame\n" + readable(first) + "== one changed cell\n" + readable(one_cell);
        const std::string path = golden_path(c.name);
        if (getenv("TINVEX_UPDATE_GOLDEN")) {
            FILE *file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr) << path;
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
        const std::string expected = read_file(path);
        ASSERT_FALSE(expected.empty()) << "no golden file " << path;
        pc_front_end.end();
        written();
        if (text == expected) continue;
        size_t at = 0;
        while (at < text.size() && at < expected.size() && text[at] == expected[at])
            ++at;
        const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
        ADD_FAILURE() << "differs from " << path << " in line " << line + 1
                      << ":\n  sent: " << text.substr(text.rfind('\n', at) + 1, 80)
                      << "\n  want: " << expected.substr(expected.rfind('\n', at) + 1, 80);
    }
}

} // namespace
