// The PC model's keyboard controller and its vector table. Vector 09h
// decides where key events go: to the program's handler once it is hooked,
// else to the ROM's routine, which in the model keeps nothing.
#include "platform/pc/keyboard_port.h"

KeyboardController keyboard_controller;
BiosKeyboardFlags bios_keyboard;

namespace {

enum : uint8_t { KEYBOARD_VECTOR = 0x09 };

// Where the model's ROM keeps its routines: the keyboard handler at the
// address of the IBM BIOS, every other vector on an IRET.
constexpr FarPointer rom_keyboard = {0xE987, 0xF000};
constexpr FarPointer rom_iret = {0xFF53, 0xF000};

FarPointer vectors[256];
bool vector_set[256];
// What the entry stub calls: the handler the program named.
void (*key_handler)();

bool same(FarPointer a, FarPointer b) {
    return a.offset == b.offset && a.segment == b.segment;
}

} // namespace

bool keyboard_hooked() {
    return vector_set[KEYBOARD_VECTOR] && same(vectors[KEYBOARD_VECTOR], PROGRAM_KEY_ENTRY) &&
           key_handler != nullptr;
}

FarPointer vector_load(uint8_t number) {
    if (vector_set[number]) return vectors[number];
    return number == KEYBOARD_VECTOR ? rom_keyboard : rom_iret;
}

void vector_store(uint8_t number, FarPointer handler) {
    vectors[number] = handler;
    vector_set[number] = true;
}

void key_handler_store(void (*handler)()) {
    key_handler = handler;
}

void raise_key_interrupt(uint8_t scan_code) {
    keyboard_controller.data = scan_code;
    keyboard_controller.in_service = true;
    ++keyboard_controller.delivered;
    if (keyboard_hooked())
        key_handler();
    else
        keyboard_controller.in_service = false; // the ROM's routine ends it
}

void keyboard_port_reset() {
    for (int i = 0; i < 256; ++i) {
        vectors[i] = FarPointer{0, 0};
        vector_set[i] = false;
    }
    key_handler = nullptr;
    keyboard_controller = KeyboardController{};
    bios_keyboard = BiosKeyboardFlags{};
}
