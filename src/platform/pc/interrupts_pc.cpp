// The interrupt services on the PC model. The program hooking vector 09h is
// the start of a run for the model (the front-end begins), putting the old
// vector back is its end; waiting for an interrupt is the key wait, in the
// front-end. The ports are the keyboard controller's (60h, 61h) and the
// interrupt controller's (20h).
#include "platform/interrupts.h"
#include "platform/pc/keyboard_port.h"
#include "platform/pc/pc_clock.h"

namespace {

enum : uint8_t { KEYBOARD_VECTOR = 0x09 };
enum : uint16_t { KEYBOARD_DATA = 0x60, KEYBOARD_CONTROL = 0x61, INTERRUPT_CONTROLLER = 0x20 };
enum : uint8_t { END_OF_INTERRUPT = 0x20, ACKNOWLEDGE = 0x80 };

} // namespace

FarPointer dos_get_vector(uint8_t number) {
    return vector_load(number);
}

void dos_set_vector(uint8_t number, FarPointer handler) {
    const bool was_hooked = keyboard_hooked();
    vector_store(number, handler);
    if (number != KEYBOARD_VECTOR) return;
    const bool hooked = keyboard_hooked();
    if (hooked && !was_hooked)
        pc_session_begin();
    else if (!hooked && was_hooked)
        pc_session_end();
}

FarPointer key_interrupt_entry(void (*handler)()) {
    key_handler_store(handler);
    return PROGRAM_KEY_ENTRY;
}

// The program's handlers for DOS's break and critical-error interrupts, as
// if loaded beside its keyboard entry. In the model DOS raises neither: the
// file services report their errors directly.
FarPointer critical_error_entry() {
    return FarPointer{0x0110, 0x1000};
}

FarPointer break_entry() {
    return FarPointer{0x0113, 0x1000};
}

uint8_t port_in(uint16_t port) {
    switch (port) {
    case KEYBOARD_DATA:
        return keyboard_controller.data;
    case KEYBOARD_CONTROL:
        return keyboard_controller.control;
    case INTERRUPT_CONTROLLER:
        return 0;
    default:
        return 0xFF; // nothing answers: the bus floats high
    }
}

void port_out(uint16_t port, uint8_t value) {
    if (port == KEYBOARD_CONTROL) {
        // Bit 7 up and down again tells the controller the byte was taken.
        if ((keyboard_controller.control & ACKNOWLEDGE) && !(value & ACKNOWLEDGE))
            ++keyboard_controller.acknowledged;
        keyboard_controller.control = value;
    } else if (port == INTERRUPT_CONTROLLER && value == END_OF_INTERRUPT) {
        keyboard_controller.in_service = false;
    }
}

void wait_for_interrupt() {
    // As hlt: rests until the next interrupt. The frame shows the screen
    // first; keys it takes are interrupts that came meanwhile.
    const uint32_t before = keyboard_controller.delivered;
    pc_frame_now();
    if (keyboard_controller.delivered != before) return;
    if (!pc_sleep_for_keys()) raise_key_interrupt(SCAN_NO_MORE_INPUT);
}

BiosKeyboardFlags bios_keyboard_flags() {
    return bios_keyboard;
}

void set_bios_keyboard_flags(BiosKeyboardFlags flags) {
    bios_keyboard = flags;
}

void pc_interrupts_reset() {
    // The run ends as an unhook would end it.
    if (keyboard_hooked()) dos_set_vector(KEYBOARD_VECTOR, FarPointer{0, 0});
    keyboard_port_reset();
    pc_clock_reset();
}
