// Frames are drawn here, cell by cell, into a 720x400 picture of 9x16
// cells (the VGA's text mode) that the page puts on its canvas as it is.
// Every frame also gives the page a turn, so it paints and takes input
// while the run goes on.
#include "platform/web/web_front_end.h"

#include <emscripten.h>
#include <string.h>

#include "cp437_font.h"

namespace {

enum {
    CELL_WIDTH = 9,
    CELL_HEIGHT = 16,
    WIDTH = FRONT_COLUMNS * CELL_WIDTH,
    HEIGHT = FRONT_ROWS * CELL_HEIGHT,
    TEXT_SIZE = FRONT_COLUMNS * FRONT_ROWS * 2,
    KEY_QUEUE = 64
};

// The adapter's colours as RGBA words in memory order R, G, B, A.
struct Colours {
    uint32_t word[16];
};
constexpr Colours rgba_words() {
    Colours colours{};
    for (int i = 0; i < 16; ++i)
        colours.word[i] = 0xFF000000u | uint32_t{vga_text_rgb[i][2]} << 16 |
                          uint32_t{vga_text_rgb[i][1]} << 8 | vga_text_rgb[i][0];
    return colours;
}
constexpr Colours vga_colours = rgba_words();

uint32_t picture[WIDTH * HEIGHT];
uint8_t shown[TEXT_SIZE]; // the cells as last drawn
bool shown_valid;
uint8_t still[TEXT_SIZE]; // a page of cells the page shows between runs

struct KeyQueue {
    uint8_t codes[KEY_QUEUE];
    int count;
    bool open;     // a run holds the keyboard
    bool end_wait; // the page asked for the key wait to end, as a click ends it
};
KeyQueue keys;

// In mode 7 the program only uses 07h and 70h, which these colours show as
// a monochrome screen would.
void draw_cell(int column, int row, uint8_t character, uint8_t attribute) {
    const uint32_t fore = vga_colours.word[attribute & 0x0F];
    const uint32_t back = vga_colours.word[attribute >> 4 & 0x07];
    const uint8_t *glyph = cp437_font[character];
    // The ninth column is blank, but the line characters C0h to DFh carry
    // their eighth into it, so that lines join across cells.
    const bool line = character >= 0xC0 && character <= 0xDF;
    uint32_t *out = picture + row * CELL_HEIGHT * WIDTH + column * CELL_WIDTH;
    for (int y = 0; y < CELL_HEIGHT; ++y, out += WIDTH) {
        const uint8_t bits = glyph[y];
        for (int x = 0; x < 8; ++x)
            out[x] = bits & (0x80 >> x) ? fore : back;
        out[8] = line && (bits & 1) ? fore : back;
    }
}

// clang-format off
EM_JS(void, page_show, (const uint32_t *pixels, int width, int height, int column, int row,
                        bool cursor, uint32_t colour), {
    Module.tinvexShow(HEAPU8.subarray(pixels, pixels + width * height * 4), column, row,
                      cursor, colour);
});

// A turn for the page: a message to itself runs behind whatever input and
// painting are waiting (a timer would be slowed to 4 ms or more).
EM_ASYNC_JS(void, page_turn, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});

// Sleeps until the page has a key or a click for the run.
EM_ASYNC_JS(void, page_wait_input, (), {
    Module.tinvexKeyWait(true);
    await new Promise(resolve => { Module.tinvexWake = resolve; });
    Module.tinvexKeyWait(false);
});

EM_JS(void, page_keyboard, (bool taken), { Module.tinvexKeyboard(taken); });
// clang-format on

void push_key(uint8_t code) {
    if (!keys.open || keys.count == KEY_QUEUE) return;
    keys.codes[keys.count++] = code;
}

void push_click() {
    push_key(0x1C);
    push_key(0x9C);
}

bool web_begin() {
    keys.count = 0;
    keys.open = true;
    keys.end_wait = false;
    page_keyboard(true);
    return true;
}

void web_present(const FrontFrame *frame) {
    const bool full = !shown_valid;
    for (int row = 0; row < FRONT_ROWS; ++row) {
        const int from = full ? 0 : frame->changed_from[row];
        const int to = full ? FRONT_COLUMNS : frame->changed_to[row];
        for (int column = from; column < to; ++column) {
            const int at = (row * FRONT_COLUMNS + column) * 2;
            const uint8_t character = frame->text[at], attribute = frame->text[at + 1];
            if (!full && shown[at] == character && shown[at + 1] == attribute) continue;
            draw_cell(column, row, character, attribute);
            shown[at] = character;
            shown[at + 1] = attribute;
        }
    }
    shown_valid = true;
    // The cursor blinks in the colour of the characters under it.
    const bool cursor = frame->cursor_visible && frame->cursor_column < FRONT_COLUMNS &&
                        frame->cursor_row < FRONT_ROWS;
    const int cursor_at = (frame->cursor_row * FRONT_COLUMNS + frame->cursor_column) * 2;
    const uint32_t colour = vga_colours.word[cursor ? frame->text[cursor_at + 1] & 0x0F : 7];
    page_show(picture, WIDTH, HEIGHT, frame->cursor_column, frame->cursor_row, cursor, colour);
    page_turn();
}

int web_take_keys(uint8_t *codes, int capacity) {
    const int n = keys.count < capacity ? keys.count : capacity;
    memcpy(codes, keys.codes, static_cast<size_t>(n));
    memmove(keys.codes, keys.codes + n, static_cast<size_t>(keys.count - n));
    keys.count -= n;
    return n;
}

FrontInput web_wait_input() {
    // Events only come while the page has its turn, never during a call.
    for (;;) {
        // Only now is the wait the program's own: a click given earlier
        // would be taken during the run, and the wait starts afresh.
        if (keys.end_wait) {
            keys.end_wait = false;
            push_click();
        }
        if (keys.count > 0) return FRONT_KEYS;
        page_wait_input();
    }
}

void web_end() {
    keys.open = false;
    keys.count = 0;
    keys.end_wait = false;
    page_keyboard(false);
}

} // namespace

// A browser shows colour; the page has no monochrome adapter.
const FrontEnd pc_front_end = {web_begin,      web_present, web_take_keys,
                               web_wait_input, web_end,     nullptr};

extern "C" EMSCRIPTEN_KEEPALIVE void tinvex_key(int scan_code) {
    push_key(static_cast<uint8_t>(scan_code));
}

// A click or tap is Enter pressed and let go.
extern "C" EMSCRIPTEN_KEEPALIVE void tinvex_click() {
    push_click();
}

extern "C" EMSCRIPTEN_KEEPALIVE uint8_t *tinvex_still_cells() {
    return still;
}

// Drawn as it is, outside any run; the next run's first frame draws its
// whole screen again.
extern "C" EMSCRIPTEN_KEEPALIVE void tinvex_show_still() {
    for (int at = 0; at < TEXT_SIZE; at += 2)
        draw_cell(at / 2 % FRONT_COLUMNS, at / 2 / FRONT_COLUMNS, still[at], still[at + 1]);
    shown_valid = false;
    page_show(picture, WIDTH, HEIGHT, 0, 0, false, 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE void tinvex_end_wait() {
    if (keys.open) keys.end_wait = true;
}
