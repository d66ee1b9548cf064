// What the environment makes of the terminal: the colour form from
// COLORTERM, TERM and the terminals' own variables, and the alternate
// screen's switch from the compiled terminfo entry or the known terminals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/terminal/options.h"
#include "platform/terminal/terminfo.h"

namespace {

const char *const variables[] = {
    "TERM", "COLORTERM",  "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
    "TMUX", "WT_SESSION", "TERM_PROGRAM",  "TERMINFO",    "TERMINFO_DIRS",
    "HOME"};

// Every variable the options read is cleared for a test and put back after.
class OptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : variables) {
            const char *value = getenv(name);
            saved.emplace_back(value ? value : "");
            had.push_back(value != nullptr);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < sizeof variables / sizeof *variables; ++i) {
            if (had[i])
                setenv(variables[i], saved[i].c_str(), 1);
            else
                unsetenv(variables[i]);
        }
    }
    // NAME=VALUE words, space-separated.
    static void set_all(const char *settings) {
        std::string words = settings;
        size_t at = 0;
        while (at < words.size()) {
            size_t end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(at, end - at);
            const size_t equals = word.find('=');
            setenv(word.substr(0, equals).c_str(), word.substr(equals + 1).c_str(), 1);
            at = end + 1;
        }
    }
    std::vector<std::string> saved;
    std::vector<bool> had;
};

TEST_F(OptionsTest, TheColourFormFollowsWhatTheTerminalIs) {
    enum Form { NAMED, PALETTE, TRUECOLOUR };
    struct Case {
        const char *environment;
        Form form;
    };
    const Case cases[] = {
        {"TERM=xterm", PALETTE},
        {"TERM=xterm-color", PALETTE},
        {"TERM=xterm-16color", NAMED},
        {"TERM=xterm-88color", NAMED},
        {"TERM=xterm-mono", NAMED},
        {"TERM=xtermish", NAMED},
        {"TERM=linux", NAMED},
        {"TERM=vt100", NAMED},
        {"TERM=vt100 COLORTERM=truecolor", TRUECOLOUR},
        {"TERM=xterm COLORTERM=24bit", TRUECOLOUR},
        {"TERM=xterm-256color COLORTERM=TrueColor", TRUECOLOUR},
        {"TERM=vt100 COLORTERM=yes", NAMED},
        {"TERM=xterm-256color", PALETTE},
        {"TERM=rxvt-unicode-256color", PALETTE},
        {"TERM=rxvt-256colour", NAMED},
        {"TERM=vt100 XTERM_VERSION=XTerm(379)", PALETTE},
        {"TERM=vt100 VTE_VERSION=7006", PALETTE},
        {"TERM=vt100 KONSOLE_VERSION=220401", PALETTE},
        {"TERM=vt100 WT_SESSION=4b1f", PALETTE},
        {"TERM=vt100 TERM_PROGRAM=Apple_Terminal", PALETTE},
        {"TERM=vt100 TERM_PROGRAM=iTerm.app", PALETTE},
        {"TERM=vt100 TERM_PROGRAM=vscode", NAMED},
        {"TERM=vt100 TMUX=/tmp/tmux-0/default,1,0", PALETTE},
        {"TERM=screen", PALETTE},
        {"TERM=screen.xterm-new", PALETTE},
        {"TERM=tmux", PALETTE},
        {"TERM=screensaver", NAMED},
        {"TERM=vt100 XTERM_VERSION=", NAMED},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        set_all(c.environment);
        const TerminalOptions options = terminal_options();
        const Form form = options.truecolour ? TRUECOLOUR : options.palette256 ? PALETTE : NAMED;
        EXPECT_EQ(form, c.form) << c.environment;
    }
}

// A compiled entry: the legacy format, with only the two strings that
// matter at their places 28 and 40.
std::string entry(const std::string &enter, const std::string &leave, int strings = 41) {
    std::string names = "test|a made-up terminal";
    names += '\0';
    std::string table = enter + '\0' + leave + '\0';
    std::string bytes;
    const auto put = [&](int value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8 & 0xFF);
    };
    put(0432);
    put(static_cast<int>(names.size()));
    put(1); // one boolean
    put(1); // one number
    put(strings);
    put(static_cast<int>(table.size()));
    bytes += names;
    bytes += '\1';
    if (bytes.size() % 2) bytes += '\0';
    put(80);
    for (int i = 0; i < strings; ++i)
        put(i == 28 ? 0 : i == 40 ? static_cast<int>(enter.size() + 1) : 0xFFFF);
    return bytes + table;
}

bool parse(const std::string &bytes, std::string *enter, std::string *leave) {
    char in[TERMINFO_SWITCH_SIZE] = "", back[TERMINFO_SWITCH_SIZE] = "";
    const bool found = terminfo_parse_switch(reinterpret_cast<const unsigned char *>(bytes.data()),
                                             bytes.size(), in, back);
    *enter = in;
    *leave = back;
    return found;
}

TEST(Terminfo, TheSwitchIsReadFromACompiledEntry) {
    std::string enter, leave;
    ASSERT_TRUE(parse(entry("\x1b[?1049h", "\x1b[?1049l"), &enter, &leave));
    EXPECT_EQ(enter, "\x1b[?1049h");
    EXPECT_EQ(leave, "\x1b[?1049l");
    ASSERT_TRUE(parse(entry("\x1b"
                            "7\x1b[?47h$<5>",
                            "\x1b[?47l$<2*/>\x1b"
                            "8"),
                      &enter, &leave));
    EXPECT_EQ(enter, "\x1b"
                     "7\x1b[?47h")
        << "padding is not sent";
    EXPECT_EQ(leave, "\x1b[?47l\x1b"
                     "8");
}

TEST(Terminfo, AnEntryThatCannotServeIsNoAlternateScreen) {
    const std::string good = entry("\x1b[?1049h", "\x1b[?1049l");
    std::string bad_magic = good, past_table = good, unended = good;
    bad_magic[0] = 0x1B;
    // The string count raised so that the table would run off the end.
    past_table[8] = 100;
    unended.back() = 'x';
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"no smcup", entry("", "\x1b[?1049l")},
        {"parameters", entry("\x1b[%p1%dh", "\x1b[?1049l")},
        {"too long", entry(std::string(TERMINFO_SWITCH_SIZE, 'x'), "\x1b[?1049l")},
        {"too few strings", entry("\x1b[?1049h", "\x1b[?1049l", 40).substr(0, 60)},
        {"another magic", bad_magic},
        {"a table beyond the file", past_table},
        {"a string without its end", unended},
        {"nothing", ""},
    };
    for (const Case &c : cases) {
        std::string enter, leave;
        EXPECT_FALSE(parse(c.bytes, &enter, &leave)) << c.what;
    }
    // Cut anywhere short of its end, an entry is refused, never overread
    // (the sanitizers watch each read).
    for (size_t size = 0; size < good.size(); ++size) {
        std::string enter, leave;
        const std::string cut = good.substr(0, size);
        const std::vector<unsigned char> copy(cut.begin(), cut.end());
        char in[TERMINFO_SWITCH_SIZE], back[TERMINFO_SWITCH_SIZE];
        EXPECT_FALSE(terminfo_parse_switch(copy.data(), copy.size(), in, back)) << size;
    }
}

// Entries with a few bytes changed anywhere, each in a buffer of its exact
// size, so that the sanitizers see any read past it.
TEST(Terminfo, MangledEntriesAreReadWithinTheirBytes) {
    const std::string good = entry("\x1b[?1049h", "\x1b[?1049l");
    uint32_t seed = 12345;
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> bytes(good.begin(), good.end());
        for (int change = 0; change <= round % 4; ++change) {
            seed = seed * 1103515245u + 12345u;
            bytes[(seed >> 8) % bytes.size()] = static_cast<unsigned char>(seed >> 24);
        }
        char in[TERMINFO_SWITCH_SIZE], back[TERMINFO_SWITCH_SIZE];
        if (!terminfo_parse_switch(bytes.data(), bytes.size(), in, back)) continue;
        ++found;
        ASSERT_GT(strlen(in), 0u);
        ASSERT_GT(strlen(back), 0u);
        ASSERT_EQ(strchr(in, '%'), nullptr);
    }
    EXPECT_GT(found, 1000) << "most changes touch the names, and the entry still serves";
}

class TerminfoFiles : public OptionsTest {
  protected:
    void SetUp() override {
        OptionsTest::SetUp();
        char pattern[] = "/tmp/tinvex-terminfo.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        OptionsTest::TearDown();
        const std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    void write_entry(const std::string &path, const std::string &bytes) {
        for (size_t at = folder.size() + 1; (at = path.find('/', at)) != std::string::npos; ++at)
            mkdir(path.substr(0, at).c_str(), 0755);
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    bool look_up(const char *name, std::string *enter) {
        char in[TERMINFO_SWITCH_SIZE] = "", back[TERMINFO_SWITCH_SIZE] = "";
        const bool found = terminfo_screen_switch(name, in, back);
        *enter = in;
        return found;
    }
    std::string folder;
};

TEST_F(TerminfoFiles, EntriesAreLookedForWhereNcursesLooks) {
    std::string enter;
    // TERMINFO alone, when set: as d/name and as 64/name.
    setenv("TERMINFO", folder.c_str(), 1);
    write_entry(folder + "/m/mine", entry("\x1b[?1049h", "\x1b[?1049l"));
    write_entry(folder + "/79/yours", entry("\x1b[?47h", "\x1b[?47l"));
    ASSERT_TRUE(look_up("mine", &enter));
    EXPECT_EQ(enter, "\x1b[?1049h");
    ASSERT_TRUE(look_up("yours", &enter));
    EXPECT_EQ(enter, "\x1b[?47h");
    EXPECT_FALSE(look_up("xterm", &enter)) << "only TERMINFO is searched";
    // Else HOME's .terminfo, then TERMINFO_DIRS in order.
    unsetenv("TERMINFO");
    setenv("HOME", folder.c_str(), 1);
    write_entry(folder + "/.terminfo/h/home", entry("\x1b[?1h", "\x1b[?1l"));
    write_entry(folder + "/second/h/home", entry("\x1b[?2h", "\x1b[?2l"));
    write_entry(folder + "/second/s/second", entry("\x1b[?2h", "\x1b[?2l"));
    const std::string dirs = folder + "/first:" + folder + "/second";
    setenv("TERMINFO_DIRS", dirs.c_str(), 1);
    ASSERT_TRUE(look_up("home", &enter));
    EXPECT_EQ(enter, "\x1b[?1h");
    ASSERT_TRUE(look_up("second", &enter));
    EXPECT_EQ(enter, "\x1b[?2h");
    // A first entry without the strings ends the search.
    write_entry(folder + "/first/s/second", entry("", ""));
    EXPECT_FALSE(look_up("second", &enter));
}

TEST_F(TerminfoFiles, WhatIsNotAnEntryIsNoAlternateScreen) {
    setenv("TERMINFO", folder.c_str(), 1);
    mkdir((folder + "/p").c_str(), 0755);
    ASSERT_EQ(mkfifo((folder + "/p/pipe").c_str(), 0644), 0);
    mkdir((folder + "/d").c_str(), 0755);
    mkdir((folder + "/d/dir").c_str(), 0755);
    write_entry(folder + "/b/big", entry("\x1b[?1049h", "\x1b[?1049l") + std::string(40000, 'x'));
    write_entry(folder + "/x/xterm", entry("\x1b[?1049h", "\x1b[?1049l"));
    std::string enter;
    for (const char *name : {"pipe", "dir", "big", "absent", "", "../x/xterm", "x/xterm", ".."})
        EXPECT_FALSE(look_up(name, &enter)) << "[" << name << "]";
    EXPECT_FALSE(terminfo_screen_switch(nullptr, nullptr, nullptr));
}

TEST_F(OptionsTest, TheSwitchIsTerminfosOrTheKnownTerminals) {
    struct Case {
        const char *environment;
        const char *enter;
        const char *leave;
    };
    // An empty TERMINFO folder: only the known terminals have a switch.
    char pattern[] = "/tmp/tinvex-terminfo.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string none = std::string("TERMINFO=") + pattern;
    const Case cases[] = {
        {"TERM=xterm", "", ""},
        {"TERM=linux", "", ""},
        {"TERM=xterm XTERM_VERSION=XTerm(379)", "\x1b[?1049h", "\x1b[?1049l"},
        {"TERM=tmux-256color", "\x1b[?1049h", "\x1b[?1049l"},
        {"TERM=vt100 TMUX=/tmp/t,1,0", "\x1b[?1049h", "\x1b[?1049l"},
        {"TERM=xterm-256color VTE_VERSION=7006", "\x1b[?1049h", "\x1b[?1049l"},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        set_all((std::string(c.environment) + " " + none).c_str());
        TerminalOptions options = terminal_options();
        EXPECT_EQ(options.enter_screen[0], '\0') << "not read unless asked";
        terminal_screen_switch(&options);
        EXPECT_STREQ(options.enter_screen, c.enter) << c.environment;
        EXPECT_STREQ(options.leave_screen, c.leave) << c.environment;
    }
    rmdir(pattern);
}

// The system's own entries (Debian's ncurses-base).
TEST_F(OptionsTest, TheSystemsEntriesAreRead) {
    char enter[TERMINFO_SWITCH_SIZE], leave[TERMINFO_SWITCH_SIZE];
    ASSERT_TRUE(terminfo_screen_switch("xterm", enter, leave));
    EXPECT_STREQ(enter, "\x1b[?1049h\x1b[22;0;0t");
    EXPECT_STREQ(leave, "\x1b[?1049l\x1b[23;0;0t");
    EXPECT_FALSE(terminfo_screen_switch("linux", enter, leave)) << "the console has none";
}

} // namespace
