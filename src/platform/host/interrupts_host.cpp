// Placeholder until the host keyboard lands: every wait ends at once.
#include "keyboard/keyboard.h"
#include "platform/interrupts.h"

static FarPointer vectors[256];
FarPointer dos_get_vector(uint8_t number) { return vectors[number]; }
void dos_set_vector(uint8_t number, FarPointer handler) { vectors[number] = handler; }
FarPointer key_interrupt_entry() { return FarPointer{0x0100, 0x1000}; }
uint8_t port_in(uint16_t port) { return port == 0x60 ? 0xFF : 0; }
void port_out(uint16_t, uint8_t) {}
void wait_for_interrupt() { key_interrupt_handler(); }
