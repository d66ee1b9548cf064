// Taking the terminal over and always giving it back. Everything a signal
// handler needs is prepared beforehand, so the handlers only write fixed
// bytes, call tcsetattr and raise the signal again.
#include "platform/host/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/host_files.h"

namespace {

// Colours back to the terminal's own, autowrap on, cursor shown.
const char reset_string[] = "\x1b[0m\x1b[?7h\x1b[?25h";
// After a signal the screen still shows the run: the shell's next line
// goes below the PC screen rather than into the middle of it.
const char below_screen[] = "\x1b[25;1H\r\n";

volatile sig_atomic_t screen_fd = -1;
volatile sig_atomic_t raw_fd = -1;
struct termios found_settings;
struct termios raw_settings;
volatile sig_atomic_t repaint_due;

// Signals that end the program by default. SIGINT is among them for runs
// where the keyboard is not in raw mode (standard input not a terminal).
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM, SIGTERM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGSYS};
struct sigaction found_actions[NSIG];
bool handlers_installed;

void write_all(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
}

// Async-signal-safe: only write, tcflush and tcsetattr.
void give_back(bool after_signal, bool discard_input) {
    const int screen = screen_fd;
    if (screen >= 0) {
        write_all(screen, reset_string, sizeof reset_string - 1);
        if (after_signal) write_all(screen, below_screen, sizeof below_screen - 1);
    }
    const int keyboard = raw_fd;
    if (keyboard >= 0) {
        if (discard_input) tcflush(keyboard, TCIFLUSH);
        tcsetattr(keyboard, TCSANOW, &found_settings);
    }
}

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

void on_ending_signal(int signal_number, siginfo_t *info, void *) {
    const int saved_errno = errno;
    give_back(true, true);
    discard_temporary_file();
    // The action found at start takes over: the default one, or a
    // sanitizer's that reports the fault.
    sigaction(signal_number, &found_actions[signal_number], nullptr);
    // A fault comes back by itself when the faulting instruction runs
    // again, with its real details; a signal that was sent is sent again,
    // and arrives as soon as this handler returns.
    if (!is_fault(signal_number) || info == nullptr || info->si_code <= 0) raise(signal_number);
    errno = saved_errno;
}

void on_stop(int) {
    const int saved_errno = errno;
    give_back(true, false);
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
    // Running again: take the terminal back and redraw it all.
    struct sigaction again = {};
    again.sa_handler = on_stop;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &again, nullptr);
    const int keyboard = raw_fd;
    if (keyboard >= 0) tcsetattr(keyboard, TCSANOW, &raw_settings);
    repaint_due = 1;
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    // Stopped by a signal that cannot be caught: the shell may have reset
    // the terminal meanwhile.
    const int keyboard = raw_fd;
    if (keyboard >= 0) tcsetattr(keyboard, TCSANOW, &raw_settings);
    repaint_due = 1;
    errno = saved_errno;
}

void on_resize(int) {
    repaint_due = 1;
}

// A signal that was ignored when the program started stays ignored: the
// shell or nohup meant it.
void take_signal(int signal_number, void (*handler)(int), bool with_info) {
    struct sigaction found;
    if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    found_actions[signal_number] = found;
    struct sigaction action = {};
    if (with_info) {
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = handler;
        // A resize must wake the key wait, so no SA_RESTART there.
        action.sa_flags = signal_number == SIGWINCH ? 0 : SA_RESTART;
    }
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void give_back_at_exit() {
    give_back(false, true);
}

void install_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    for (int signal_number : ending_signals)
        take_signal(signal_number, nullptr, true);
    take_signal(SIGTSTP, on_stop, false);
    take_signal(SIGCONT, on_continue, false);
    take_signal(SIGWINCH, on_resize, false);
    atexit(give_back_at_exit);
}

} // namespace

void terminal_own_screen(int fd) {
    install_handlers();
    screen_fd = fd;
}

void terminal_free_screen() {
    const int screen = screen_fd;
    if (screen < 0) return;
    screen_fd = -1;
    write_all(screen, reset_string, sizeof reset_string - 1);
}

bool terminal_enter_raw(int fd) {
    if (raw_fd >= 0) return true;
    struct termios settings;
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return false;
    found_settings = settings;
    // Under DOS the hook takes every key away from the system; here the
    // line discipline must stop acting on keys in the same way.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);   // nothing typed shows
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHONL); // not even a line end
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON); // each byte at once, no line editing
    settings.c_lflag &= ~static_cast<tcflag_t>(ISIG);   // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
    settings.c_lflag &= ~static_cast<tcflag_t>(IEXTEN); // Ctrl-V and Ctrl-O too
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON);   // Ctrl-S and Ctrl-Q too
    settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter stays CR
    settings.c_iflag &= ~static_cast<tcflag_t>(INLCR);  // and LF stays LF
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNCR);  // and CR is not dropped
    settings.c_iflag &= ~static_cast<tcflag_t>(BRKINT); // a break is no interrupt
    settings.c_iflag &= ~static_cast<tcflag_t>(ISTRIP); // all 8 bits of each byte
    settings.c_cc[VMIN] = 1;                            // a read returns with one byte
    settings.c_cc[VTIME] = 0;                           // and waits as long as it takes
    raw_settings = settings;
    install_handlers();
    raw_fd = fd;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        raw_fd = -1;
        return false;
    }
    return true;
}

void terminal_leave_raw() {
    const int keyboard = raw_fd;
    if (keyboard < 0) return;
    // Nothing typed during the run may reach the shell.
    tcflush(keyboard, TCIFLUSH);
    tcsetattr(keyboard, TCSANOW, &found_settings);
    raw_fd = -1;
}

bool terminal_take_repaint() {
    if (!repaint_due) return false;
    repaint_due = 0;
    return true;
}

bool terminal_size(int fd, int *columns, int *rows) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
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
