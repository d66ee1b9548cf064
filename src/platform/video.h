// The PC's video services that the screen code needs: the BIOS video mode
// byte, stores into the text buffer, and the two BIOS cell services.
#pragma once
#include <stdint.h>

// The current video mode from the BIOS data area (0040:0049).
uint8_t bios_video_mode();

// The run's screen is 80x25 text on display page 0. Taking it switches
// another mode (40 columns, 43 or 50 lines, a standard or VESA graphics
// mode) to 80x25, colour or monochrome as the adapter is, and shows page 0;
// giving it back sets the mode (through the VESA BIOS for a VESA mode), the
// line count and the display page found again.
void video_take_screen();
void video_give_back_screen();

// Copies size bytes into the text buffer at segment:offset. Bytes that fall
// outside the visible page are dropped.
void video_store(uint16_t segment, uint16_t offset, const uint8_t *bytes, uint16_t size);

// Interrupt 10h function 08h, page 0: the cell at the cursor, character in
// the low byte and attribute in the high byte.
uint16_t bios_read_cell();

// Interrupt 10h function 09h, page 0: writes the character with the
// attribute count times from the cursor on; the cursor does not move.
void bios_write_cell(uint8_t character, uint8_t attribute, uint16_t count);
