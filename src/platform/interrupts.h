// Interrupt vectors, I/O ports and the wait for an interrupt.
#pragma once
#include <stdint.h>

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

// Interrupt 21h functions 35h and 25h.
FarPointer dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, FarPointer handler);

// The entry point that hardware interrupt 09h should jump to so that
// handler runs with the program's registers set up. The platform keeps the
// pointer: it never names the program's handler itself.
FarPointer key_interrupt_entry(void (*handler)());

// Handlers for DOS's critical error (interrupt 24h), which answer Fail, and
// for its break (interrupt 23h), which ignore it: while the keyboard is
// taken DOS must never wait for a key or end the program.
FarPointer critical_error_entry();
FarPointer break_entry();

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// Lets the processor rest until the next interrupt has been handled.
void wait_for_interrupt();

// The BIOS keyboard flags in its data area: 0040:0017 (bits 0 to 3: right
// Shift, left Shift, either Ctrl, either Alt down), 0040:0018 (bit 0 left
// Ctrl, bit 1 left Alt down) and 0040:0096 (bit 2 right Ctrl, bit 3 right
// Alt down). The BIOS keeps them from the make and break codes it sees.
struct BiosKeyboardFlags {
    uint8_t shift;
    uint8_t shift2;
    uint8_t status3;
};
BiosKeyboardFlags bios_keyboard_flags();
void set_bios_keyboard_flags(BiosKeyboardFlags flags);
