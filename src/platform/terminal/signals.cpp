// Taking the terminal over and always giving it back. Everything a signal
// handler needs is prepared beforehand, so the handlers only write fixed
// bytes, call tcsetattr and raise the signal again.
#include "platform/terminal/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/ending_signals.h"
#include "platform/terminal/ansi_encoder.h"
#include "platform/terminal/raw_mode.h"
#include "platform/terminal/terminfo.h"

namespace {

// After a signal on a terminal without an alternate screen the screen
// still shows the run: the shell's next line goes below the PC screen
// rather than into the middle of it.
const char below_screen[] = "\x1b[25;1H\r\n";

volatile sig_atomic_t screen_fd = -1;
volatile sig_atomic_t repaint_due;
// The run is on the terminal's alternate screen: giving back leaves it.
volatile sig_atomic_t on_alternate;
bool handlers_installed;
char enter_switch[TERMINFO_SWITCH_SIZE];
char leave_switch[TERMINFO_SWITCH_SIZE];
// Everything a give-back writes, in one write where it can.
char give_back_bytes[sizeof ansi_reset_string + TERMINFO_SWITCH_SIZE];

void write_all(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
}

// After a signal the terminal may have stopped reading (a frozen link):
// what it takes at once is written, and nothing is waited for, so the
// handler always gets to hand the signal on. The descriptor's flags are
// shared with the shell and are put back as they were.
void write_without_waiting(int fd, const char *bytes, size_t size) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
    write_all(fd, bytes, size);
    if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

// The reset string, then the way back from the alternate screen, which
// brings the user's screen and cursor back; else, after a signal, a line
// below the run's screen.
size_t give_back_length(bool after_signal) {
    size_t length = 0;
    for (; length < sizeof ansi_reset_string - 1; ++length)
        give_back_bytes[length] = ansi_reset_string[length];
    const char *tail = on_alternate ? leave_switch : after_signal ? below_screen : "";
    size_t tail_length = 0;
    while (tail[tail_length])
        ++tail_length;
    for (size_t i = 0; i < tail_length; ++i)
        give_back_bytes[length + i] = tail[i];
    on_alternate = 0;
    return length + tail_length;
}

// Async-signal-safe: only sigaction, tcgetpgrp, fcntl, write, tcflush and
// tcsetattr.
void give_back(bool after_signal, bool discard_input) {
    // A stopped run ended from the shell (kill %1) gives back from the
    // background, where a terminal call would stop it again (SIGTTOU) in
    // the very handler that is to end it.
    struct sigaction ignore = {}, found;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    const bool ignoring = sigaction(SIGTTOU, &ignore, &found) == 0;
    const int screen = screen_fd;
    if (screen >= 0) {
        // In the background the shell's line is on the screen: no move
        // below the run's screen.
        const bool below = after_signal && !terminal_in_background(screen);
        const size_t length = give_back_length(below);
        if (after_signal)
            write_without_waiting(screen, give_back_bytes, length);
        else
            write_all(screen, give_back_bytes, length);
    }
    raw_mode_give_back(discard_input);
    if (ignoring) sigaction(SIGTTOU, &found, nullptr);
}

void give_back_at_signal() {
    give_back(true, true);
}

void on_stop(int);

// Installs handler for the signal unless it was ignored at start (the
// shell or nohup meant it).
void take_signal(int signal_number, void (*handler)(int)) {
    struct sigaction found;
    if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = handler;
    // The key wait's ppoll wakes at any signal whatever the flags; a resize
    // only sets the repaint flag and restarts nothing.
    action.sa_flags = signal_number == SIGWINCH ? 0 : SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void on_stop(int) {
    const int saved_errno = errno;
    give_back(true, false);
    // The screen is the user's until the repaint takes it again: an ending
    // signal while stopped has nothing of it to give back.
    screen_fd = -1;
    struct sigaction stop_now = {};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(SIGTSTP, &stop_now, nullptr);
    sigset_t only_stop;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only_stop, nullptr); // the process stops here
    sigprocmask(SIG_BLOCK, &only_stop, nullptr);
    // Running again: take the terminal back and redraw it all. The handler
    // goes back only if the default action set above is still there.
    struct sigaction now;
    if (sigaction(SIGTSTP, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        take_signal(SIGTSTP, on_stop);
    raw_mode_take_again();
    repaint_due = 1;
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    // Stopped by a signal that cannot be caught: the shell may have reset
    // the terminal meanwhile.
    raw_mode_take_again();
    repaint_due = 1;
    errno = saved_errno;
}

void on_resize(int) {
    repaint_due = 1;
}

void give_back_at_exit() {
    give_back(false, true);
}

} // namespace

void terminal_take_signals() {
    if (handlers_installed) return;
    handlers_installed = true;
    at_ending_signal(give_back_at_signal);
    take_ending_signals();
    take_signal(SIGTSTP, on_stop);
    take_signal(SIGCONT, on_continue);
    take_signal(SIGWINCH, on_resize);
    atexit(give_back_at_exit);
}

void terminal_use_screen_switch(const char *enter, const char *leave) {
    const bool both = enter && leave && *enter && *leave && strlen(enter) < sizeof enter_switch &&
                      strlen(leave) < sizeof leave_switch;
    strcpy(enter_switch, both ? enter : "");
    strcpy(leave_switch, both ? leave : "");
}

const char *terminal_own_screen(int fd) {
    terminal_take_signals();
    screen_fd = fd;
    if (on_alternate || !enter_switch[0]) return "";
    on_alternate = 1;
    return enter_switch;
}

void terminal_free_screen() {
    const int screen = screen_fd;
    if (screen < 0) return;
    screen_fd = -1;
    write_all(screen, give_back_bytes, give_back_length(false));
}

bool terminal_take_repaint() {
    if (!repaint_due) return false;
    repaint_due = 0;
    return true;
}

bool terminal_repaint_due() {
    return repaint_due != 0;
}

int terminal_wait_input(int fd) {
    // The repaint flag is tested with the signals that set it held back,
    // and ppoll lets them in only while it sleeps.
    sigset_t held, before;
    sigemptyset(&held);
    sigaddset(&held, SIGWINCH);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGTSTP);
    sigprocmask(SIG_BLOCK, &held, &before);
    int answer;
    if (repaint_due) {
        answer = 0;
    } else {
        struct pollfd input = {fd, POLLIN, 0};
        const int ready = ppoll(&input, 1, nullptr, &before);
        if (ready > 0)
            answer = (input.revents & POLLNVAL) ? -1 : 1;
        else
            answer = ready < 0 && errno == EINTR ? 0 : -1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return answer;
}
