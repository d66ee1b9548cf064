// What the PC model asks of whatever shows it to a person: a terminal, a
// web page, a test. A front-end draws frames and reads keys; it knows
// nothing of the program that runs on the model. The model decides when it
// is called: at most about 60 frames a second, always before a key wait and
// at the end of the run.
//
// How a target picks its front-end: by what it links. The model calls
// through pc_front_end, which exactly one front-end library defines (the
// host program links the terminal's, a web build its own). Nothing above
// the platform chooses, and no #ifdef does. Tests put another one in place
// with pc_use_front_end (pc_clock.h).
#pragma once
#include <stdint.h>

enum : uint8_t { FRONT_COLUMNS = 80, FRONT_ROWS = 25 };

// One frame: the whole text page as the model holds it, and the columns of
// each row that changed since the frame before. Every cell outside them is
// as it was, so a front-end need look at no other; one that must repaint
// (after a resize, say) draws from the whole page.
struct FrontFrame {
    const uint8_t *text;   // FRONT_COLUMNS x FRONT_ROWS character/attribute pairs
    uint8_t video_mode;    // 3 colour text, 7 monochrome
    uint8_t cursor_column; // BIOS cursor, from 0
    uint8_t cursor_row;
    bool cursor_visible;
    uint8_t changed_from[FRONT_ROWS]; // first changed column of each row
    uint8_t changed_to[FRONT_ROWS];   // one past the last; equal: row unchanged
};

// What a frame's colours 0 to 15 look like: the VGA's default text
// colours, from its 6-bit DAC levels 0, 21, 42 and 63, as 8-bit red,
// green and blue.
inline constexpr uint8_t vga_text_rgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

enum FrontInput : uint8_t {
    FRONT_KEYS,    // keys are waiting to be taken
    FRONT_REPAINT, // the view was lost (resize, resume): present again in full
    FRONT_ENDED,   // no more input will ever come
};

struct FrontEnd {
    // The run takes the screen. Answers whether a screen is shown to a
    // person; false is a batch run: nothing is drawn and a key wait ends
    // at once.
    bool (*begin)();
    // Draws the frame.
    void (*present)(const FrontFrame *frame);
    // Hands over the keys that are already there as PC set-1 scan codes
    // (make and break codes, E0 prefixes as a keyboard sends them), without
    // waiting; answers how many were written, at most capacity.
    int (*take_keys)(uint8_t *codes, int capacity);
    // Sleeps until keys are waiting, a repaint is due or input has ended.
    FrontInput (*wait_input)();
    // Gives back everything begin took (modes, colours, cursor).
    void (*end)();
    // May be null (colour text). The display adapter the person has, asked
    // once when the model powers on: 3 colour text, 7 monochrome.
    uint8_t (*adapter_mode)();
};

// The front-end of this target's link.
extern const FrontEnd pc_front_end;

// The model's text page, read-only and always current, for readers outside
// the frame flow (a page's window.tinvexScreen(), a test): FRONT_COLUMNS x
// FRONT_ROWS character/attribute pairs, row by row.
const uint8_t *pc_text_page();
