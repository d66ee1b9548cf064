// The terminal as a view of the PC model. The presenter keeps a copy of
// what it last sent and sends only the cells that differ, each frame built
// in one buffer and handed over in one write. Frames come at most about 60
// times a second from damage, and at once when flushed.
#include "platform/host/presenter.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/cp437.h"
#include "platform/host/keyboard_host.h"
#include "platform/host/pc_model.h"
#include "platform/host/terminal.h"

namespace {

// A full frame at worst: a cursor move, both colours in 24 bits and three
// bytes of UTF-8 for every cell, well under this.
enum { FRAME_SIZE = 128 * 1024, UNKNOWN = -1 };
static_assert(TEXT_BUFFER_SIZE / 2 *
                          (sizeof "\x1b[25;80H" +
                           sizeof "\x1b[25;38;2;255;255;255;48;2;255;255;255m" + 3) +
                      64 <
                  FRAME_SIZE,
              "a whole frame fits the buffer");
constexpr int64_t frame_interval_ns = 1000000000 / 60;

struct Presenter {
    bool decided; // the environment has been looked at
    bool active;  // frames are written
    bool owned;   // the terminal is set up for the PC screen
    int fd;
    PresenterOptions options;
    uint8_t shown[TEXT_BUFFER_SIZE]; // the cells as last sent
    uint8_t shown_mode;
    bool shown_valid; // false: the next frame sends every cell
    // What the terminal is known to have now; UNKNOWN forces a send.
    int column, row;
    int cursor_on;
    int foreground, background, blink; // colour text
    int mono;                          // monochrome rendition
    int64_t last_frame;
};

Presenter presenter;
char frame[FRAME_SIZE];
size_t frame_length;

// The VGA's default text colours: its 6-bit DAC levels 0, 21, 42 and 63.
constexpr uint8_t vga_rgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The PC numbers blue as 1 and red as 4, ANSI the other way round.
constexpr int ansi_index(int colour) {
    return (colour & 1) << 2 | (colour & 2) | (colour & 4) >> 2;
}

int64_t now_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void forget_terminal_state() {
    presenter.shown_valid = false;
    presenter.column = presenter.row = UNKNOWN;
    presenter.cursor_on = UNKNOWN;
    presenter.foreground = presenter.background = presenter.blink = UNKNOWN;
    presenter.mono = UNKNOWN;
}

void send_frame() {
    const char *bytes = frame;
    size_t left = frame_length;
    frame_length = 0;
    while (left > 0) {
        const ssize_t done = write(presenter.fd, bytes, left);
        if (done > 0) {
            bytes += done;
            left -= static_cast<size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && errno == EAGAIN) {
            struct pollfd output = {presenter.fd, POLLOUT, 0};
            poll(&output, 1, 100);
        } else {
            // The terminal is gone: nothing more can be shown.
            presenter.active = false;
            return;
        }
    }
}

void append(const char *bytes, size_t size) {
    if (frame_length + size > sizeof frame) send_frame();
    memcpy(frame + frame_length, bytes, size);
    frame_length += size;
}

void append_text(const char *text) {
    append(text, strlen(text));
}

void move_cursor(int column, int row) {
    char text[16];
    const int length = snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    append(text, static_cast<size_t>(length));
    presenter.column = column;
    presenter.row = row;
}

void show_cursor(bool on) {
    if (presenter.cursor_on == (on ? 1 : 0)) return;
    append_text(on ? "\x1b[?25h" : "\x1b[?25l");
    presenter.cursor_on = on ? 1 : 0;
}

// One SGR sequence with the parameters that changed.
struct Rendition {
    char text[64];
    size_t length;
};

void add_parameter(Rendition *r, const char *text) {
    const size_t size = strlen(text);
    if (r->length + size + 1 >= sizeof r->text) return;
    if (r->length > 0) r->text[r->length++] = ';';
    memcpy(r->text + r->length, text, size);
    r->length += size;
}

void add_colour(Rendition *r, bool ground, int colour) {
    char text[24];
    if (presenter.options.truecolour) {
        const uint8_t *rgb = vga_rgb[colour];
        snprintf(text, sizeof text, "%d;2;%d;%d;%d", ground ? 48 : 38, rgb[0], rgb[1], rgb[2]);
    } else {
        // Bright colours with the 90-97 and 100-107 codes.
        const int code = (ground ? 40 : 30) + ansi_index(colour) + (colour & 8 ? 60 : 0);
        snprintf(text, sizeof text, "%d", code);
    }
    add_parameter(r, text);
}

void flush_rendition(const Rendition *r) {
    if (r->length == 0) return;
    append_text("\x1b[");
    append(r->text, r->length);
    append_text("m");
}

// Colour text: both colours of every cell are the PC's, never the
// terminal's defaults. Bit 7 blinks, as on a VGA after power-on.
void set_colour_attribute(uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = attribute >> 4 & 0x07;
    const int blink = attribute >> 7;
    Rendition r{};
    if (blink != presenter.blink) {
        add_parameter(&r, blink ? "5" : "25");
        presenter.blink = blink;
    }
    if (foreground != presenter.foreground) {
        add_colour(&r, false, foreground);
        presenter.foreground = foreground;
    }
    if (background != presenter.background) {
        add_colour(&r, true, background);
        presenter.background = background;
    }
    flush_rendition(&r);
}

enum MonoRendition {
    MONO_BRIGHT = 1,
    MONO_UNDERLINE = 2,
    MONO_BLINK = 4,
    MONO_REVERSE = 8,
    MONO_HIDDEN = 16
};

// How a monochrome adapter shows an attribute: black on black shows
// nothing, black on light grey is reverse video, everything else is
// normal, with bit 3 bright and a blue foreground underlined.
int mono_rendition(uint8_t attribute) {
    const int foreground = attribute & 0x07;
    const int background = attribute >> 4 & 0x07;
    int rendition = 0;
    if (foreground == 0 && background == 0) return MONO_HIDDEN;
    if (foreground == 0 && background == 7)
        rendition |= MONO_REVERSE;
    else if (foreground == 1)
        rendition |= MONO_UNDERLINE;
    if (attribute & 0x08) rendition |= MONO_BRIGHT;
    if (attribute & 0x80) rendition |= MONO_BLINK;
    return rendition;
}

void set_mono_attribute(int rendition) {
    if (rendition == presenter.mono) return;
    presenter.mono = rendition;
    Rendition r{};
    add_parameter(&r, "0");
    if (rendition & MONO_BRIGHT) add_parameter(&r, "1");
    if (rendition & MONO_UNDERLINE) add_parameter(&r, "4");
    if (rendition & MONO_BLINK) add_parameter(&r, "5");
    if (rendition & MONO_REVERSE) add_parameter(&r, "7");
    flush_rendition(&r);
}

void put_cell(uint8_t character, uint8_t attribute, bool mono) {
    if (mono) {
        const int rendition = mono_rendition(attribute);
        set_mono_attribute(rendition);
        if (rendition & MONO_HIDDEN) character = ' ';
    } else {
        set_colour_attribute(attribute);
    }
    if (presenter.options.utf8) {
        const cp437::Utf8 &glyph = cp437::utf8.entry[character];
        append(glyph.bytes, glyph.length);
    } else {
        append(&cp437::ascii[character], 1);
    }
}

bool utf8_locale() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale) {
        const char *codeset = nl_langinfo_l(CODESET, locale);
        const bool utf8 =
            codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
        freelocale(locale);
        return utf8;
    }
    // The locale named is not installed here; its name still says what
    // the terminal speaks.
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *name : names) {
        const char *value = getenv(name);
        if (value && *value) return strcasestr(value, "UTF-8") || strcasestr(value, "UTF8");
    }
    return false;
}

bool decide() {
    if (presenter.decided) return presenter.active;
    presenter.decided = true;
    const char *term = getenv("TERM");
    if (!isatty(STDOUT_FILENO) || (term && strcmp(term, "dumb") == 0)) return false;
    PresenterOptions options{};
    options.utf8 = utf8_locale();
    const char *colour_term = getenv("COLORTERM");
    options.truecolour = colour_term && (strcasecmp(colour_term, "truecolor") == 0 ||
                                         strcasecmp(colour_term, "24bit") == 0);
    if (!terminal_size(STDOUT_FILENO, &options.columns, &options.rows)) {
        options.columns = SCREEN_COLUMNS;
        options.rows = SCREEN_ROWS;
    }
    presenter_attach(STDOUT_FILENO, &options);
    return true;
}

void draw_frame() {
    if (terminal_take_repaint()) {
        // Resized, or back from a stop: the terminal's content and modes
        // are no longer what was sent.
        terminal_size(presenter.fd, &presenter.options.columns, &presenter.options.rows);
        presenter.owned = false;
    }
    if (!presenter.owned) {
        terminal_own_screen(presenter.fd);
        presenter.owned = true;
        forget_terminal_state();
    }
    const bool mono = pc_model.video_mode == 7;
    const bool full = !presenter.shown_valid || presenter.shown_mode != pc_model.video_mode;
    const int columns = presenter.options.columns;
    const int rows = presenter.options.rows;
    const int visible_columns = columns < SCREEN_COLUMNS ? columns : SCREEN_COLUMNS;
    const int visible_rows = rows < SCREEN_ROWS ? rows : SCREEN_ROWS;
    frame_length = 0;
    if (full) {
        // Autowrap off, so that the last cell of a row never wraps and the
        // bottom right one never scrolls the screen; whatever rendition
        // the terminal was left in is dropped.
        append_text("\x1b[?7l\x1b[0m");
        presenter.foreground = presenter.background = UNKNOWN;
        presenter.blink = 0;
        presenter.mono = 0;
        // Around the PC screen a larger terminal is left empty.
        if (columns > SCREEN_COLUMNS || rows > SCREEN_ROWS) append_text("\x1b[2J");
    }
    for (int row = 0; row < visible_rows; ++row) {
        for (int column = 0; column < visible_columns; ++column) {
            const int at = (row * SCREEN_COLUMNS + column) * 2;
            const uint8_t character = pc_model.text[at];
            const uint8_t attribute = pc_model.text[at + 1];
            if (!full && presenter.shown[at] == character && presenter.shown[at + 1] == attribute)
                continue;
            show_cursor(false); // no cursor flickering over the cells
            if (presenter.row != row || presenter.column != column) move_cursor(column, row);
            put_cell(character, attribute, mono);
            // With autowrap off the cursor stays on the terminal's last
            // column; where exactly is the terminal's business.
            presenter.column = column + 1 < columns ? column + 1 : UNKNOWN;
        }
    }
    const int cursor_column = pc_model.cursor_column;
    const int cursor_row = pc_model.cursor_row;
    if (pc_model.cursor_visible && cursor_column < visible_columns && cursor_row < visible_rows) {
        if (presenter.row != cursor_row || presenter.column != cursor_column)
            move_cursor(cursor_column, cursor_row);
        show_cursor(true);
    } else {
        show_cursor(false);
    }
    if (frame_length > 0) send_frame();
    memcpy(presenter.shown, pc_model.text, sizeof presenter.shown);
    presenter.shown_mode = pc_model.video_mode;
    presenter.shown_valid = true;
}

} // namespace

void presenter_attach(int fd, const PresenterOptions *options) {
    presenter_release();
    presenter.decided = true;
    presenter.active = true;
    presenter.fd = fd;
    presenter.options = *options;
    presenter.last_frame = 0;
    forget_terminal_state();
}

void presenter_detach() {
    presenter_release();
    presenter.decided = true;
    presenter.active = false;
}

bool presenter_shown() {
    return decide();
}

void presenter_release() {
    if (!presenter.owned) return;
    presenter.owned = false;
    terminal_free_screen();
    forget_terminal_state();
}

void presenter_damage() {
    if (!decide()) return;
    // Keys typed so far are taken now, as the PC's keyboard interrupt would
    // have taken them: the key wait that follows the last change must not
    // count them.
    host_keyboard_tick();
    // A cheap clock read decides; changes come far faster than a terminal
    // can show them.
    const int64_t now = now_ns();
    if (presenter.last_frame != 0 && now - presenter.last_frame < frame_interval_ns) return;
    presenter.last_frame = now;
    if (pc_model.ready) draw_frame();
}

void presenter_flush() {
    // Without a screen to show, or a model that was never set up, a
    // repaint is not owed either: the key wait must not keep waking for it.
    if (!decide() || !pc_model.ready) {
        terminal_take_repaint();
        return;
    }
    presenter.last_frame = now_ns();
    draw_frame();
}
