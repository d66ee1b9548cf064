// The ANSI encoder: each frame in one buffer, for one write.
#include "platform/terminal/ansi_encoder.h"

#include <stdio.h>
#include <string.h>

#include "platform/terminal/cp437.h"

namespace {

enum { UNKNOWN = -1, PAGE_SIZE = FRONT_COLUMNS * FRONT_ROWS * 2 };
static_assert(PAGE_SIZE / 2 *
                          (sizeof "\x1b[25;80H" +
                           sizeof "\x1b[25;38;2;255;255;255;48;2;255;255;255m" + 3) +
                      64 <
                  ANSI_FRAME_SIZE,
              "a whole frame fits the buffer");

// The PC numbers blue as 1 and red as 4, ANSI the other way round.
constexpr int ansi_index(int colour) {
    return (colour & 1) << 2 | (colour & 2) | (colour & 4) >> 2;
}

// One frame being built.
struct Output {
    AnsiEncoder *encoder;
    const AnsiView *view;
    char *bytes;
    size_t length;
};

void append(Output *out, const char *bytes, size_t size) {
    memcpy(out->bytes + out->length, bytes, size);
    out->length += size;
}

void append_text(Output *out, const char *text) {
    append(out, text, strlen(text));
}

void move_cursor(Output *out, int column, int row) {
    char text[16];
    const int length = snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    append(out, text, static_cast<size_t>(length));
    out->encoder->column = column;
    out->encoder->row = row;
}

void show_cursor(Output *out, bool on) {
    if (out->encoder->cursor_on == (on ? 1 : 0)) return;
    append_text(out, on ? "\x1b[?25h" : "\x1b[?25l");
    out->encoder->cursor_on = on ? 1 : 0;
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

void add_colour(Rendition *r, const AnsiView *view, bool ground, int colour) {
    char text[24];
    if (view->truecolour) {
        const uint8_t *rgb = vga_text_rgb[colour];
        snprintf(text, sizeof text, "%d;2;%d;%d;%d", ground ? 48 : 38, rgb[0], rgb[1], rgb[2]);
    } else if (view->palette256) {
        snprintf(text, sizeof text, "%d;5;%d", ground ? 48 : 38, ansi_palette256[colour]);
    } else {
        // Bright colours with the 90-97 and 100-107 codes.
        const int code = (ground ? 40 : 30) + ansi_index(colour) + (colour & 8 ? 60 : 0);
        snprintf(text, sizeof text, "%d", code);
    }
    add_parameter(r, text);
}

void flush_rendition(Output *out, const Rendition *r) {
    if (r->length == 0) return;
    append_text(out, "\x1b[");
    append(out, r->text, r->length);
    append_text(out, "m");
}

// Colour text: both colours of every cell are the PC's, never the
// terminal's defaults. Bit 7 blinks, as on a VGA after power-on.
void set_colour_attribute(Output *out, uint8_t attribute) {
    AnsiEncoder *e = out->encoder;
    const int foreground = attribute & 0x0F;
    const int background = attribute >> 4 & 0x07;
    const int blink = attribute >> 7;
    Rendition r{};
    if (blink != e->blink) {
        add_parameter(&r, blink ? "5" : "25");
        e->blink = blink;
    }
    if (foreground != e->foreground) {
        add_colour(&r, out->view, false, foreground);
        e->foreground = foreground;
    }
    if (background != e->background) {
        add_colour(&r, out->view, true, background);
        e->background = background;
    }
    flush_rendition(out, &r);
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

void set_mono_attribute(Output *out, int rendition) {
    if (rendition == out->encoder->mono) return;
    out->encoder->mono = rendition;
    Rendition r{};
    add_parameter(&r, "0");
    if (rendition & MONO_BRIGHT) add_parameter(&r, "1");
    if (rendition & MONO_UNDERLINE) add_parameter(&r, "4");
    if (rendition & MONO_BLINK) add_parameter(&r, "5");
    if (rendition & MONO_REVERSE) add_parameter(&r, "7");
    flush_rendition(out, &r);
}

void put_cell(Output *out, uint8_t character, uint8_t attribute, bool mono) {
    if (mono) {
        const int rendition = mono_rendition(attribute);
        set_mono_attribute(out, rendition);
        if (rendition & MONO_HIDDEN) character = ' ';
    } else {
        set_colour_attribute(out, attribute);
    }
    if (out->view->utf8) {
        const cp437::Utf8 &glyph = cp437::utf8.entry[character];
        append(out, glyph.bytes, glyph.length);
    } else {
        append(out, &cp437::ascii[character], 1);
    }
}

} // namespace

void ansi_forget(AnsiEncoder *e) {
    e->shown_valid = false;
    e->column = e->row = UNKNOWN;
    e->cursor_on = UNKNOWN;
    e->foreground = e->background = e->blink = UNKNOWN;
    e->mono = UNKNOWN;
}

namespace {

bool same_place(const ViewPlace &a, const ViewPlace &b) {
    return a.first_column == b.first_column && a.first_row == b.first_row && a.note == b.note &&
           a.note_column == b.note_column && a.note_row == b.note_row;
}

// The note is drawn over the page's cells, in whole frames only: it never
// changes while the place stays.
bool under_note(const ViewPlace &place, int column, int row) {
    return place.note && row == place.note_row && column >= place.note_column &&
           column < place.note_column + static_cast<int>(strlen(place.note));
}

} // namespace

size_t ansi_encode(AnsiEncoder *e, const FrontFrame *frame, const AnsiView *view, char *bytes) {
    Output out = {e, view, bytes, 0};
    const bool mono = frame->video_mode == 7;
    const ViewPlace place = view_place(view->columns, view->rows, frame);
    // Another mode, or every cell in another place: all cells again.
    const bool full =
        !e->shown_valid || e->shown_mode != frame->video_mode || !same_place(e->shown_place, place);
    const int columns = view->columns;
    const int shown_columns = FRONT_COLUMNS - place.first_column;
    const int shown_rows = FRONT_ROWS - place.first_row;
    const int visible_columns = columns < shown_columns ? columns : shown_columns;
    const int visible_rows = view->rows < shown_rows ? view->rows : shown_rows;
    if (full) {
        // Autowrap off, so that the last cell of a row never wraps and the
        // bottom right one never scrolls the screen; whatever rendition
        // the terminal was left in is dropped.
        append_text(&out, "\x1b[?7l\x1b[0m");
        e->foreground = e->background = UNKNOWN;
        e->blink = 0;
        e->mono = 0;
        // Around the PC screen a larger terminal is left empty.
        if (columns > FRONT_COLUMNS || view->rows > FRONT_ROWS) append_text(&out, "\x1b[2J");
    }
    for (int row = 0; row < visible_rows; ++row) {
        // Cells outside the model's damage span are as last sent; inside it
        // a cell written again unchanged is still skipped.
        const int pc_row = row + place.first_row;
        const int span_from = full ? 0 : frame->changed_from[pc_row] - place.first_column;
        const int span_to = full ? visible_columns : frame->changed_to[pc_row] - place.first_column;
        const int from = span_from < 0 ? 0 : span_from;
        const int to = span_to < visible_columns ? span_to : visible_columns;
        for (int column = from; column < to; ++column) {
            if (under_note(place, column, row)) continue;
            const int at = (pc_row * FRONT_COLUMNS + column + place.first_column) * 2;
            const uint8_t character = frame->text[at];
            const uint8_t attribute = frame->text[at + 1];
            if (!full && e->shown[at] == character && e->shown[at + 1] == attribute) continue;
            show_cursor(&out, false); // no cursor flickering over the cells
            if (e->row != row || e->column != column) move_cursor(&out, column, row);
            put_cell(&out, character, attribute, mono);
            // With autowrap off the cursor stays on the terminal's last
            // column; where exactly is the terminal's business.
            e->column = column + 1 < columns ? column + 1 : UNKNOWN;
        }
    }
    if (full && place.note) {
        show_cursor(&out, false);
        move_cursor(&out, place.note_column, place.note_row);
        for (const char *c = place.note; *c; ++c)
            put_cell(&out, static_cast<uint8_t>(*c), view_note_attribute, mono);
        const int end = place.note_column + static_cast<int>(strlen(place.note));
        e->column = end < columns ? end : UNKNOWN;
    }
    const int cursor_column = frame->cursor_column - place.first_column;
    const int cursor_row = frame->cursor_row - place.first_row;
    if (frame->cursor_visible && cursor_row >= 0 && cursor_column >= 0 &&
        cursor_column < visible_columns && cursor_row < visible_rows) {
        if (e->row != cursor_row || e->column != cursor_column)
            move_cursor(&out, cursor_column, cursor_row);
        show_cursor(&out, true);
    } else {
        show_cursor(&out, false);
    }
    memcpy(e->shown, frame->text, sizeof e->shown);
    e->shown_mode = frame->video_mode;
    e->shown_place = place;
    e->shown_valid = true;
    return out.length;
}
