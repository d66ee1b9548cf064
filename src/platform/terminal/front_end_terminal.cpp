// The terminal as a front-end of the PC model: it draws the frames it is
// given and hands over the keys it reads. The terminal is taken at the
// first frame (its alternate screen, where it has one) and given back at
// the end.
#include "platform/terminal/front_end_terminal.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "platform/notes.h"
#include "platform/terminal/options.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/tty_keys.h"

namespace {

struct TerminalFront {
    bool chosen; // by a test, or from the environment at begin
    bool shown;  // frames are written
    bool owned;  // the terminal is set up for the PC screen
    int screen_fd;
    int key_fd;
    AnsiView view;
    AnsiEncoder encoder;
};

TerminalFront front = {false, false, false, STDOUT_FILENO, STDIN_FILENO, {}, {}};
char frame_bytes[size_t{TERMINFO_SWITCH_SIZE} + ANSI_FRAME_SIZE];

void choose_from_environment() {
    if (front.chosen) return;
    front.chosen = true;
    const TerminalOptions options = terminal_options();
    front.shown = options.shown;
    front.screen_fd = STDOUT_FILENO;
    front.key_fd = STDIN_FILENO;
    front.view.utf8 = options.utf8;
    front.view.truecolour = options.truecolour;
    front.view.palette256 = options.palette256;
    // Batch runs and pipes read no terminfo file.
    TerminalOptions screen = options;
    if (front.shown) terminal_screen_switch(&screen);
    terminal_use_screen_switch(screen.enter_screen, screen.leave_screen);
    if (!terminal_size(STDOUT_FILENO, &front.view.columns, &front.view.rows)) {
        front.view.columns = FRONT_COLUMNS;
        front.view.rows = FRONT_ROWS;
    }
}

void send(const char *bytes, size_t left) {
    while (left > 0) {
        const ssize_t done = write(front.screen_fd, bytes, left);
        if (done > 0) {
            bytes += done;
            left -= static_cast<size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && errno == EAGAIN) {
            struct pollfd output = {front.screen_fd, POLLOUT, 0};
            poll(&output, 1, 100);
        } else {
            // The terminal is gone: nothing more can be shown.
            front.shown = false;
            return;
        }
    }
}

void release() {
    if (!front.owned) return;
    front.owned = false;
    terminal_free_screen();
    ansi_forget(&front.encoder);
}

bool begin() {
    choose_from_environment();
    if (!front.shown) return false;
    terminal_take_signals();
    tty_keys_begin(front.key_fd);
    return true;
}

void present(const FrontFrame *frame) {
    // A repaint that is due is taken even when nothing can be drawn, so
    // that the key wait does not keep waking for it.
    const bool repaint = terminal_take_repaint();
    if (!front.shown) return;
    if (repaint) {
        // Resized, or back from a stop: the terminal's content and modes
        // are no longer what was sent.
        terminal_size(front.screen_fd, &front.view.columns, &front.view.rows);
        front.owned = false;
    }
    size_t length = 0;
    if (!front.owned) {
        // The switch to the alternate screen goes out with the first frame.
        const char *enter = terminal_own_screen(front.screen_fd);
        length = strlen(enter);
        memcpy(frame_bytes, enter, length);
        front.owned = true;
        ansi_forget(&front.encoder);
    }
    length += ansi_encode(&front.encoder, frame, &front.view, frame_bytes + length);
    if (length > 0) send(frame_bytes, length);
}

FrontInput wait_input() {
    if (terminal_repaint_due()) return FRONT_REPAINT;
    return tty_wait_input();
}

void end() {
    tty_keys_end();
    release();
}

uint8_t adapter_mode() {
    return terminal_options().monochrome ? 7 : 3;
}

} // namespace

extern const FrontEnd pc_front_end = {begin, present, tty_take_keys, wait_input, end, adapter_mode};

void terminal_front_use(int screen_fd, int key_fd, bool shown, const AnsiView *view) {
    release();
    front.chosen = true;
    front.shown = shown;
    front.screen_fd = screen_fd;
    front.key_fd = key_fd;
    if (view) front.view = *view;
    terminal_use_screen_switch(nullptr, nullptr);
    ansi_forget(&front.encoder);
}

void terminal_front_use_screen_switch(const char *enter, const char *leave) {
    terminal_use_screen_switch(enter, leave);
}

void terminal_front_reset() {
    release();
    front.chosen = false;
}

// A shown run ends on a cleared screen, and the alternate screen gives the
// user's own back: nothing on the terminal would say what was written.
void note_answer(const char *text) {
    if (front.chosen && front.shown) note_line(text);
}
