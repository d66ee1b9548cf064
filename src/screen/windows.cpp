#include "screen/windows.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/console.h"
#include "screen/cells.h"

namespace {

const uint8_t colour_code = 0x03;
const uint8_t attribute_code = 0x06;
const uint8_t shadow = 0x08; // dark grey on black

} // namespace

void print_centred(int x1, int x2, int row, int fg, int bg, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);

    if (x2 <= x1 || x1 < 1 || x2 > 80 || row < 1 || row > 50 || text[0] == '\0') return;
    const int width = x2 - x1 + 1;
    int length = static_cast<int>(strlen(text));
    if (length > width) {
        length = width;
        text[length] = '\0';
    }
    print_at(x1 + (width - length) / 2, row, fg, bg, "%s", text);
}

void draw_window(int x1, int y1, int x2, int y2, const char *title) {
    const int w = x2 - x1 - 1;
    print_at(x1, y1, 9, 1, "%c", 0xDB);
    print_at(x1 + 1, y1, 9, 1, "%s", repeat_char(w, 0xDF));
    print_at(x2, y1, 9, 1, "%c", 0xDB);

    print_at(x1 + 1, y1 + 1, 9, 1, "%s", repeat_char(w, ' '));
    print_at(x1, y1 + 1, 9, 1, "%c", 0xDB);
    print_at(x2, y1 + 1, 9, 1, "%c", 0xDB);

    print_at(x1, y1 + 2, 9, 1, "%c", 0xDB);
    print_at(x1 + 1, y1 + 2, 9, 1, "%s", repeat_char(w, 0xDC));
    print_at(x2, y1 + 2, 9, 1, "%c", 0xDB);

    print_centred(x1, x2, y1 + 1, 15, 1, "%s", title ? title : "");

    for (int row = y1 + 3; row <= y2 - 1; ++row)
        print_at(x1 + 1, row, 15, 3, "%s", repeat_char(w, ' '));
    for (int row = y1 + 3; row <= y2 - 1; ++row) {
        print_at(x1, row, 9, 3, "%c", 0xDB);
        print_at(x2, row, 9, 3, "%c", 0xDB);
    }

    print_at(x1, y2, 9, 3, "%c", 0xDB);
    print_at(x1 + 1, y2, 9, 3, "%s", repeat_char(w, 0xDC));
    print_at(x2, y2, 9, 3, "%c", 0xDB);

    for (int column = x1 + 1; column <= x2 + 2; ++column)
        recolour_cell(column, y2 + 1, shadow);
    for (int row = y1 + 1; row <= y2; ++row)
        recolour_cell(x2 + 1, row, shadow);
    for (int row = y1 + 1; row <= y2; ++row)
        recolour_cell(x2 + 2, row, shadow);
}

void set_colours(int fg, int bg) {
    console_set_foreground(static_cast<uint8_t>(fg));
    console_set_background(static_cast<uint8_t>(bg));
}

namespace {

struct CodeColours {
    uint8_t fg, bg;
};

// Codes 1 to 9, as bytes or as digits; anything else is white on black.
const CodeColours code_colours[10] = {
    {15, 0}, {11, 0}, {14, 0}, {5, 0}, {15, 1}, {2, 0}, {12, 0}, {9, 0}, {1, 0}, {3, 0},
};

CodeColours colours_of(uint8_t code) {
    if (code >= '1' && code <= '9') code = static_cast<uint8_t>(code - '0');
    return code <= 9 ? code_colours[code] : code_colours[0];
}

} // namespace

void print_coded(int column, int row, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);

    // The console ignores a move off the screen, so the text would land
    // wherever the cursor stands: it is left out instead.
    if (column < 1 || column > 80 || row < 1 || row > 25) return;
    console_move(column, row);
    const bool mono = video.mode == 7;
    for (const char *at = text; *at; ++at) {
        const uint8_t byte = static_cast<uint8_t>(*at);
        if (byte != colour_code && byte != attribute_code) {
            console_put_char(byte);
            continue;
        }
        if (*++at == '\0') return; // a code without its byte ends the text
        const uint8_t value = static_cast<uint8_t>(*at);
        // A monochrome screen keeps the console's attribute throughout.
        if (mono) continue;
        if (byte == colour_code) {
            const CodeColours colours = colours_of(value);
            set_colours(colours.fg, colours.bg);
        } else {
            console_set_attribute(value);
        }
    }
}

void draw_box(int x1, int y1, int x2, int y2) {
    const int n = x2 - x1 + 1;
    const int m = x2 - x1 + 5;
    if (y2 > 25) y2 = 25;

    print_coded(x1 - 1, y1 - 1, "\x06\x7F%s", repeat_char(m, 0xDF));
    print_coded(x1 - 1, y1, "\x06\x78 \xDA\x06\x7F%s\xBF ", repeat_char(n, 0xC4));
    for (int row = y1 + 1; row <= y2 - 1; ++row)
        print_coded(x1 - 1, row, "\x06\x78 \xB3%s\x06\x7F\xB3 ", repeat_char(n, ' '));
    print_coded(x1 - 1, y2, "\x06\x78 \xC0%s\x06\x7F\xD9 ", repeat_char(n, 0xC4));
    print_coded(x1 - 1, y2 + 1, "\x06\x78%s", repeat_char(m, 0xDC));

    for (int column = x1; column <= x2 + 3; ++column)
        recolour_cell(column, y2 + 2, shadow);
    for (int row = y1; row <= y2 + 2; ++row)
        recolour_cell(x2 + 4, row, shadow);
}
