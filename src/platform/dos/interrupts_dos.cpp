// Interrupt vectors through DOS, the handlers' entry points, the I/O ports,
// the wait for an interrupt and the BIOS keyboard flags.
#include "platform/dos/dos_calls.h"
#include "platform/interrupts.h"

// The entry stub and the handler pointer it calls through, both in
// key_entry.S; the handlers of interrupts 24h and 23h, in guard_entry.S.
extern "C" void key_interrupt_stub();
extern "C" void (*key_handler)();
extern "C" void critical_error_stub();
extern "C" void break_stub();

namespace {

enum : uint16_t {
    BIOS_DATA = 0x0040,
    SHIFT_FLAGS = 0x0017,
    SHIFT_FLAGS_2 = 0x0018,
    STATUS_3 = 0x0096
};

FarPointer entry_of(void (*stub)()) {
    return FarPointer{near_offset(reinterpret_cast<const void *>(stub)), code_segment()};
}

} // namespace

FarPointer dos_get_vector(uint8_t number) {
    uint16_t offset;
    uint16_t segment;
    // Function 35h answers in ES:BX; ES is put back at once, because GCC's
    // string instructions rely on ES = DS.
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "=b"(offset), "=&r"(segment)
                 : "a"(static_cast<uint16_t>(0x3500 | number))
                 : "memory", "cc");
    return FarPointer{offset, segment};
}

void dos_set_vector(uint8_t number, FarPointer handler) {
    // Function 25h takes the handler in DS:DX.
    asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(handler.offset),
                   "r"(handler.segment)
                 : "memory", "cc");
}

FarPointer key_interrupt_entry(void (*handler)()) {
    key_handler = handler;
    return entry_of(&key_interrupt_stub);
}

FarPointer critical_error_entry() {
    return entry_of(&critical_error_stub);
}

FarPointer break_entry() {
    return entry_of(&break_stub);
}

uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void wait_for_interrupt() {
    // sti takes effect after the next instruction, so no interrupt slips in
    // between the two and leaves hlt waiting for the one after.
    asm volatile("sti\n\thlt" : : : "memory");
}

BiosKeyboardFlags bios_keyboard_flags() {
    return BiosKeyboardFlags{far_load(BIOS_DATA, SHIFT_FLAGS), far_load(BIOS_DATA, SHIFT_FLAGS_2),
                             far_load(BIOS_DATA, STATUS_3)};
}

void set_bios_keyboard_flags(BiosKeyboardFlags flags) {
    far_store(BIOS_DATA, SHIFT_FLAGS, flags.shift);
    far_store(BIOS_DATA, SHIFT_FLAGS_2, flags.shift2);
    far_store(BIOS_DATA, STATUS_3, flags.status3);
}
