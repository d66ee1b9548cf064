// What the environment makes of the terminal: the colour form from
// COLORTERM, TERM and the terminals' own variables, and the alternate
// screen's switch from the compiled terminfo entry or the known terminals.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    // TERMINFO first, as d/name.
    setenv("TERMINFO", folder.c_str(), 1);
    write_entry(folder + "/m/mine", entry("\x1b[?1049h", "\x1b[?1049l"));
    ASSERT_TRUE(look_up("mine", &enter));
    EXPECT_EQ(enter, "\x1b[?1049h");
    // The hexadecimal folders of systems whose file names ignore case are
    // not ncurses's on Linux.
    write_entry(folder + "/79/yours", entry("\x1b[?47h", "\x1b[?47l"));
    EXPECT_FALSE(look_up("yours", &enter));
    // A TERMINFO without the entry: the search goes on, to the system's.
    ASSERT_TRUE(look_up("xterm", &enter));
    EXPECT_EQ(enter, "\x1b[?1049h\x1b[22;0;0t");
    // Then HOME's .terminfo, then TERMINFO_DIRS in order.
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
    // An empty part of TERMINFO_DIRS is the system's folder, in its place.
    write_entry(folder + "/second/t/tmux", entry("\x1b[?2h", "\x1b[?2l"));
    const std::string with_empty = ":" + dirs;
    setenv("TERMINFO_DIRS", with_empty.c_str(), 1);
    ASSERT_TRUE(look_up("tmux", &enter));
    EXPECT_EQ(enter, "\x1b[?2h") << "Debian's tmux entry is in /lib/terminfo, after it";
    setenv("TERMINFO_DIRS", dirs.c_str(), 1);
    // A first entry that reads, without the strings, ends the search.
    write_entry(folder + "/first/s/second", entry("", ""));
    EXPECT_FALSE(look_up("second", &enter));
}

// What ncurses passes over, the search does too: each of these in HOME's
// .terminfo leaves the entry of TERMINFO_DIRS to be found.
TEST_F(TerminfoFiles, BrokenEntriesArePassedOver) {
    const std::string good = entry("\x1b[?1049h", "\x1b[?1049l");
    // The header's counts raised, with bytes enough after them that only
    // ncurses's limits refuse the entry.
    const auto counted = [&](int at, int count, size_t more) {
        std::string bytes = good + std::string(more, '\0');
        bytes[static_cast<size_t>(at)] = static_cast<char>(count & 0xFF);
        bytes[static_cast<size_t>(at) + 1] = static_cast<char>(count >> 8);
        return bytes;
    };
    std::string magic = good;
    magic[1] = 0x02;
    // smcup's offset (the header, the names, a boolean and its pad, a
    // number, then 28 offsets) at the string table's own end, 18 bytes on.
    std::string at_end = good;
    at_end[12 + 24 + 2 + 2 + 28 * 2] = 18;
    struct Case {
        const char *what;
        std::string bytes; // a file of these, or the kind named
    };
    const Case cases[] = {
        {"an empty file", ""},
        {"text", "xterm-256color|a source entry, smcup=\\E[?1049h,\n"},
        {"another magic", magic},
        {"more booleans than terminfo has", counted(4, 45, 44)},
        {"more numbers than terminfo has", counted(6, 40, 78)},
        {"more strings than terminfo has", counted(8, 415, 748)},
        {"a string at the table's end", at_end},
        {"cut in the string table", good.substr(0, good.size() - 3)},
        {"larger than an entry can be", good + std::string(40000, 'x')},
        {"a folder", "/"},
        {"a pipe", "|"},
    };
    setenv("HOME", folder.c_str(), 1);
    const std::string next = folder + "/next";
    setenv("TERMINFO_DIRS", next.c_str(), 1);
    write_entry(next + "/s/stubbed", entry("\x1b[?2h", "\x1b[?2l"));
    const std::string stub = folder + "/.terminfo/s/stubbed";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string enter;
        const std::string remove = "rm -rf '" + stub + "'";
        ASSERT_EQ(system(remove.c_str()), 0);
        if (c.bytes == "/" || c.bytes == "|") {
            write_entry(stub + "/x", "");
            if (c.bytes == "|") {
                ASSERT_EQ(system(remove.c_str()), 0);
                ASSERT_EQ(mkfifo(stub.c_str(), 0644), 0);
            }
        } else {
            write_entry(stub, c.bytes);
        }
        ASSERT_TRUE(look_up("stubbed", &enter));
        EXPECT_EQ(enter, "\x1b[?2h");
    }
}

// A system entry cut short: broken where ncurses's own tput finds no
// entry (status 3), an entry where it finds one. xterm-256color has an
// extended part, whose header may be cut off whole (the entry then reads
// without it) or in part.
TEST_F(TerminfoFiles, CutEntriesReadAsNcursesReadsThem) {
    FILE *file = fopen("/lib/terminfo/x/xterm-256color", "rb");
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> whole(40000);
    whole.resize(fread(whole.data(), 1, whole.size(), file));
    fclose(file);
    write_entry(folder + "/z/zcut", "");
    const std::string command =
        "HOME='" + folder + "' TERMINFO='" + folder + "' tput -T zcut smcup >/dev/null 2>&1";
    // Where the standard part ends (term(5): 32-bit numbers, each part
    // after the booleans and after the string table on an even byte): each
    // cut near it is checked, elsewhere every ninth.
    const auto field = [&](size_t at) { return size_t{whole[at]} | size_t{whole[at + 1]} << 8; };
    size_t standard = 12 + field(2) + field(4);
    standard += standard & 1;
    standard += field(6) * 4 + field(8) * 2 + field(10);
    standard += standard & 1;
    int checked = 0, entries = 0;
    for (size_t size = 0; size <= whole.size();
         size += size + 16 >= standard && size <= standard + 16 ? 1 : 9) {
        FILE *cut = fopen((folder + "/z/zcut").c_str(), "wb");
        ASSERT_NE(cut, nullptr);
        fwrite(whole.data(), 1, size, cut);
        fclose(cut);
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        char in[TERMINFO_SWITCH_SIZE], back[TERMINFO_SWITCH_SIZE];
        const bool broken = terminfo_read_entry(whole.data(), size, in, back) == TERMINFO_BROKEN;
        EXPECT_EQ(broken, WEXITSTATUS(status) == 3) << "cut at " << size << " of " << whole.size();
        ++checked;
        entries += broken ? 0 : 1;
    }
    EXPECT_GT(checked, 400);
    EXPECT_GT(entries, 2) << "the whole entry, and cut where its extended part begins";
}

// Every entry the system has reads as one, as ncurses reads them all (the
// extended part of xterm-256color and the like included).
TEST(Terminfo, EveryEntryOfTheSystemReads) {
    int entries = 0;
    for (const char *root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        DIR *letters = opendir(root);
        if (!letters) continue;
        while (const dirent *letter = readdir(letters)) {
            if (letter->d_name[0] == '.') continue;
            const std::string sub = std::string(root) + "/" + letter->d_name;
            DIR *names = opendir(sub.c_str());
            if (!names) continue;
            while (const dirent *name = readdir(names)) {
                if (name->d_name[0] == '.') continue;
                const std::string path = sub + "/" + name->d_name;
                FILE *file = fopen(path.c_str(), "rb");
                if (!file) continue;
                std::vector<unsigned char> bytes(40000);
                bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
                fclose(file);
                char in[TERMINFO_SWITCH_SIZE], back[TERMINFO_SWITCH_SIZE];
                EXPECT_NE(terminfo_read_entry(bytes.data(), bytes.size(), in, back),
                          TERMINFO_BROKEN)
                    << path;
                ++entries;
            }
            closedir(names);
        }
        closedir(letters);
    }
    EXPECT_GT(entries, 20) << "Debian's ncurses-base has some forty";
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
    // Entries without the switch, which end the search: only the known
    // terminals have one.
    char pattern[] = "/tmp/tinvex-terminfo.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string none = std::string("TERMINFO=") + pattern;
    const std::string without = entry("", "");
    for (const char *name : {"xterm", "linux", "tmux-256color", "vt100", "xterm-256color"}) {
        const std::string letter = std::string(pattern) + "/" + name[0];
        mkdir(letter.c_str(), 0755);
        FILE *file = fopen((letter + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(without.data(), 1, without.size(), file);
        fclose(file);
    }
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
    EXPECT_EQ(system((std::string("rm -rf '") + pattern + "'").c_str()), 0);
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
