// The keyboard on a real terminal (a pseudo-terminal here): raw mode while
// hooked, keys taken at frame time before the prompt, the settings put
// back exactly, and the terminal given back when a signal ends the run.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "keyboard/keyboard.h"
#include "platform/files.h"
#include "platform/pc/keyboard_port.h"
#include "platform/pc/pc_clock.h"
#include "platform/pc/pc_model.h"
#include "platform/terminal/front_end_terminal.h"

namespace {

bool same_settings(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class TerminalKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_interrupts_reset();
        pc_model_reset(3);
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(tcgetattr(terminal, &found), 0);
        screen = tmpfile();
        ASSERT_NE(screen, nullptr);
        const AnsiView view = {true, false, 80, 25};
        terminal_front_use(fileno(screen), terminal, true, &view);
    }
    void TearDown() override {
        unhook_keyboard();
        pc_interrupts_reset();
        terminal_front_reset();
        fclose(screen);
        if (master >= 0) close(master);
        close(terminal);
        last_scancode = 0;
    }

    void type(const char *bytes) {
        ASSERT_EQ(write(master, bytes, strlen(bytes)), static_cast<ssize_t>(strlen(bytes)));
        // The pseudo-terminal hands bytes over a moment later.
        struct pollfd ready = {terminal, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 5000), 1) << "the typed bytes never arrived";
    }
    int pending() {
        int count = -1;
        ioctl(terminal, FIONREAD, &count);
        return count;
    }
    bool raw_now() {
        termios now;
        return tcgetattr(terminal, &now) == 0 && !(now.c_lflag & ICANON);
    }
    std::string screen_bytes() {
        const int fd = fileno(screen);
        const off_t size = lseek(fd, 0, SEEK_END);
        std::string bytes(static_cast<size_t>(size), '\0');
        if (size > 0) {
            EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), size);
        }
        return bytes;
    }
    static bool ends_with(const std::string &text, const std::string &end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    // Runs body in a child process; answers its wait status.
    template <typename Body> int in_child(Body body, bool quiet = false) {
        const pid_t child = fork();
        if (child == 0) {
            if (quiet) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 2);
            }
            body();
            _exit(99);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    int master = -1, terminal = -1;
    termios found{};
    FILE *screen = nullptr;
};

TEST_F(TerminalKeyboardTest, HookTakesRawModeUnhookPutsTheSettingsBackExactly) {
    hook_keyboard();
    termios raw;
    ASSERT_EQ(tcgetattr(terminal, &raw), 0);
    struct Flag {
        const char *what;
        tcflag_t flags;
        tcflag_t flag;
    };
    const Flag off[] = {
        {"echo", raw.c_lflag, ECHO},
        {"line editing", raw.c_lflag, ICANON},
        {"signal keys", raw.c_lflag, ISIG},
        {"Ctrl-V", raw.c_lflag, IEXTEN},
        {"flow control", raw.c_iflag, IXON},
        {"CR to LF", raw.c_iflag, ICRNL},
        {"break as Ctrl-C", raw.c_iflag, BRKINT},
    };
    for (const Flag &f : off)
        EXPECT_EQ(f.flags & f.flag, 0u) << f.what << " is still on";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    unhook_keyboard();
    termios after;
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_TRUE(same_settings(found, after));
}

TEST_F(TerminalKeyboardTest, CtrlCIsAKeyLikeAnyOther) {
    hook_keyboard();
    type("\x03");
    wait_key();
    EXPECT_EQ(keyboard_controller.data, 0x2E);
    EXPECT_EQ(pending(), 0);
}

TEST_F(TerminalKeyboardTest, KeysBeforeThePromptAreTakenAtFrameTime) {
    hook_keyboard();
    type("x");
    pc_model.text[0] = 'F';
    pc_changed(0, 2); // the first frame is due at once
    EXPECT_EQ(pending(), 0) << "the frame took the key";
    EXPECT_EQ(last_scancode, 0x2D);
    type("c");
    pc_model.text[0] = 'G';
    pc_changed(0, 2); // within the frame time: the terminal is not asked
    EXPECT_EQ(pending(), 1) << "a change between frames asked the terminal";
    usleep(20000);
    pc_model.text[0] = 'H';
    pc_changed(0, 2); // the next frame takes it
    EXPECT_EQ(pending(), 0) << "the next frame did not take the key";
    EXPECT_EQ(last_scancode, 0x2E);
    type("y");
    wait_key();
    EXPECT_EQ(keyboard_controller.data, 0x15);
}

TEST_F(TerminalKeyboardTest, UnhookDiscardsWhatWasTypedDuringTheRun) {
    hook_keyboard();
    type("dir\r");
    EXPECT_GT(pending(), 0);
    unhook_keyboard();
    EXPECT_EQ(pending(), 0) << "the shell would have read this";
}

TEST_F(TerminalKeyboardTest, AHangUpEndsTheWait) {
    hook_keyboard();
    close(master);
    master = -1;
    wait_key();
    EXPECT_EQ(keyboard_controller.data, SCAN_NO_MORE_INPUT);
}

TEST_F(TerminalKeyboardTest, TerminalWithoutAScreenIsLeftAlone) {
    terminal_front_use(fileno(screen), terminal, false, nullptr);
    hook_keyboard();
    termios during;
    ASSERT_EQ(tcgetattr(terminal, &during), 0);
    EXPECT_TRUE(same_settings(found, during));
    wait_key(); // ends at once: nobody was asked
    EXPECT_EQ(keyboard_controller.data, SCAN_NO_MORE_INPUT);
}

const char reset_string[] = "\x1b[0m\x1b[?7h\x1b[?25h";

TEST_F(TerminalKeyboardTest, SigtermDuringTheWaitGivesTheTerminalBack) {
    char folder[] = "/tmp/tinvex-keyboard-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string palette = std::string(folder) + "/HALF.PAL";
    const pid_t child = fork();
    if (child == 0) {
        hook_keyboard();
        pc_frame_now();
        // A palette file half written when the signal comes.
        DosStream *out = stream_open_text(palette.c_str(), nullptr);
        if (out) stream_write_text(out, "NeoPaint Palette File\n");
        wait_key();
        _exit(99);
    }
    for (int i = 0; i < 500 && !raw_now(); ++i)
        usleep(10000);
    EXPECT_TRUE(raw_now()) << "the child never hooked the keyboard";
    usleep(50000);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    termios after;
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_TRUE(same_settings(found, after));
    EXPECT_TRUE(ends_with(screen_bytes(), std::string(reset_string) + "\x1b[25;1H\r\n"));
    DIR *dir = opendir(folder);
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    for (dirent *entry; (entry = readdir(dir));)
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++entries;
    closedir(dir);
    EXPECT_EQ(entries, 0) << "the half-written palette file was left";
    rmdir(folder);
}

TEST_F(TerminalKeyboardTest, CrashesGiveTheTerminalBackToo) {
    struct Case {
        const char *what;
        void (*crash)();
    };
    const Case cases[] = {
        {"abort", [] { abort(); }},
        {"a bad store",
         [] {
             volatile uintptr_t nowhere = 16;
             *reinterpret_cast<volatile int *>(nowhere) = 0;
         }},
        {"SIGBUS sent", [] { raise(SIGBUS); }},
    };
    for (const Case &c : cases) {
        const int status = in_child(
            [&] {
                hook_keyboard();
                pc_frame_now();
                c.crash();
            },
            true);
        // Under the sanitizers a fault ends in their report and exit
        // status, otherwise in the signal; never in a normal end.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 99) << c.what;
        termios after;
        ASSERT_EQ(tcgetattr(terminal, &after), 0);
        EXPECT_TRUE(same_settings(found, after)) << c.what;
        EXPECT_NE(screen_bytes().find(reset_string), std::string::npos) << c.what;
        ASSERT_EQ(ftruncate(fileno(screen), 0), 0);
    }
}

TEST_F(TerminalKeyboardTest, AnIgnoredSignalStaysIgnored) {
    const int status = in_child([] {
        signal(SIGHUP, SIG_IGN);
        hook_keyboard();
        pc_frame_now();
        raise(SIGHUP);
        _exit(7);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

TEST_F(TerminalKeyboardTest, AnEndWithoutUnhookStillGivesTheTerminalBack) {
    const int status = in_child([] {
        hook_keyboard();
        pc_frame_now();
        exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    termios after;
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_TRUE(same_settings(found, after));
    EXPECT_TRUE(ends_with(screen_bytes(), reset_string));
}

} // namespace
