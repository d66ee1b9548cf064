// Raw mode in one place: every flag the run changes, and every one it
// leaves as found, with the reason.
#include "platform/terminal/raw_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t raw_fd = -1;
struct termios found_settings;
struct termios raw_settings;

void make_raw(struct termios *settings) {
    // Under DOS the hook takes every key away from the system; here the
    // line discipline must stop acting on keys in the same way.
    settings->c_lflag &= ~static_cast<tcflag_t>(ECHO);   // nothing typed shows
    settings->c_lflag &= ~static_cast<tcflag_t>(ECHONL); // not even a line end
    settings->c_lflag &= ~static_cast<tcflag_t>(ICANON); // each byte at once, no line editing
    settings->c_lflag &= ~static_cast<tcflag_t>(ISIG);   // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
    settings->c_lflag &= ~static_cast<tcflag_t>(IEXTEN); // Ctrl-V and Ctrl-O too
    settings->c_iflag &= ~static_cast<tcflag_t>(IXON);   // Ctrl-S and Ctrl-Q too
    settings->c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter stays CR
    settings->c_iflag &= ~static_cast<tcflag_t>(INLCR);  // and LF stays LF
    settings->c_iflag &= ~static_cast<tcflag_t>(IGNCR);  // and CR is not dropped
    settings->c_iflag &= ~static_cast<tcflag_t>(BRKINT); // a break is no interrupt
    settings->c_iflag &= ~static_cast<tcflag_t>(ISTRIP); // all 8 bits of each byte
    settings->c_cc[VMIN] = 1;                            // a read returns with one byte
    settings->c_cc[VTIME] = 0;                           // and waits as long as it takes
    // Left as found, each for its reason:
    // - IGNBRK, IGNPAR, PARMRK, INPCK: how the line reports breaks and
    //   parity errors is the line's business; a pseudo-terminal has none.
    // - IXANY, IXOFF: with IXON off no output is held, so IXANY has nothing
    //   to release; IXOFF throttles the sender, which only protects input.
    // - IMAXBEL, IUTF8: a full queue's bell and UTF-8 erase are line editing,
    //   gone with ICANON.
    // - OPOST and with it ONLCR, OCRNL, ONOCR, ONLRET and the delays: the
    //   frames send no line end or tab, and a message printed after the run
    //   must come out as the shell expects.
    // - CSIZE, CSTOPB, CREAD, PARENB, PARODD, HUPCL, CLOCAL, the speed: the
    //   line's own settings, which a program that only reads keys keeps.
    // - ECHOE, ECHOK, ECHOCTL, ECHOPRT, ECHOKE: details of echo, off with it.
    // - NOFLSH: acts only on signal keys, which ISIG has turned off.
    // - TOSTOP: a run in the background stops on its first frame as the
    //   shell set it.
    // - The other control characters (VINTR, VERASE, ...): inactive without
    //   ISIG, ICANON and IEXTEN.
}

} // namespace

bool terminal_enter_raw(int fd) {
    if (raw_fd >= 0) return true;
    struct termios settings;
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return false;
    found_settings = settings;
    make_raw(&settings);
    raw_settings = settings;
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

void raw_mode_give_back(bool discard_input) {
    const int keyboard = raw_fd;
    // The stop gave the settings back, and the shell has set its own since
    // (also after a SIGSTOP, which no handler sees); throwing away what is
    // typed to it would lose the user's keys.
    if (keyboard < 0 || terminal_in_background(keyboard)) return;
    if (discard_input) tcflush(keyboard, TCIFLUSH);
    tcsetattr(keyboard, TCSANOW, &found_settings);
}

void raw_mode_take_again() {
    const int keyboard = raw_fd;
    if (keyboard >= 0) tcsetattr(keyboard, TCSANOW, &raw_settings);
}

bool terminal_in_background(int fd) {
    // Not the controlling terminal (no foreground to ask about): ours.
    const pid_t foreground = tcgetpgrp(fd);
    return foreground > 0 && foreground != getpgrp();
}
