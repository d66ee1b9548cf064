// The software PC under the host build: the text buffer, the BIOS cursor
// and video mode, and the console library's state. The presenter mirrors it
// onto the terminal; tests read it directly.
#pragma once
#include <stdint.h>

enum { SCREEN_COLUMNS = 80, SCREEN_ROWS = 25, TEXT_BUFFER_SIZE = SCREEN_COLUMNS * SCREEN_ROWS * 2 };

// Where the text buffer sits in the PC's memory, by video mode.
enum : uint16_t { COLOUR_TEXT_SEGMENT = 0xB800, MONO_TEXT_SEGMENT = 0xB000 };

struct PcModel {
    uint8_t text[TEXT_BUFFER_SIZE]; // character/attribute pairs, row by row
    uint8_t video_mode;             // 3 (colour text) or 7 (monochrome)
    uint8_t cursor_column;          // BIOS cursor, from 0
    uint8_t cursor_row;
    bool cursor_visible;
    uint8_t attribute; // the console library's current attribute
    bool ready;
};

extern PcModel pc_model;

// Sets the model up on first use (mode 7 when NO_COLOR is set).
void pc_model_ready();
// Puts the model in its power-on state with the given mode (for tests).
void pc_model_reset(uint8_t video_mode);

// The cell at (column, row), both from 1, for tests and the presenter:
// character in the low byte, attribute in the high byte. Outside the
// screen it answers 0.
uint16_t pc_model_cell(int column, int row);
