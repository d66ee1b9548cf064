#include "keyboard/keyboard.h"

#include "platform/interrupts.h"

volatile uint16_t last_scancode;

namespace {

const uint8_t keyboard_interrupt = 0x09;
const uint16_t keyboard_data = 0x60;
const uint16_t keyboard_control = 0x61;
const uint16_t interrupt_controller = 0x20;
const uint8_t end_of_interrupt = 0x20;

const uint8_t break_interrupt = 0x23;
const uint8_t critical_error_interrupt = 0x24;

enum : uint8_t {
    RELEASE = 0x80,
    CTRL = 0x1D,
    LEFT_SHIFT = 0x2A,
    RIGHT_SHIFT = 0x36,
    ALT = 0x38,
    CAPS_LOCK = 0x3A,
    NUM_LOCK = 0x45,
    SCROLL_LOCK = 0x46,
    PAUSE_MIDDLE = 0x1D,
};

// Shift, Ctrl and Alt, one bit each, for the BIOS flags the keyboard is
// handed back with: the Shifts as in 0040:0017, the left Ctrl and Alt as in
// 0040:0018 and the right ones as in 0040:0096, each two bits up.
enum : uint8_t {
    RIGHT_SHIFT_KEY = 0x01,
    LEFT_SHIFT_KEY = 0x02,
    LEFT_CTRL_KEY = 0x04,
    LEFT_ALT_KEY = 0x08,
    RIGHT_CTRL_KEY = 0x10,
    RIGHT_ALT_KEY = 0x20,
    CTRL_KEYS = LEFT_CTRL_KEY | RIGHT_CTRL_KEY,
    ALT_KEYS = LEFT_ALT_KEY | RIGHT_ALT_KEY,
};

FarPointer saved_vector;
FarPointer saved_break;
FarPointer saved_critical_error;
bool hooked;
// What came before the byte at hand: E0h, E1h, or PAUSE_MIDDLE for the
// E1h 1Dh of Pause; and whether a Ctrl key is down.
uint8_t prefix;
bool ctrl_held;
// The Shift, Ctrl and Alt keys with an event during the hook, and which of
// them are down after their last event.
uint8_t modifiers_seen;
uint8_t modifiers_down;

// A key that the BIOS never saw let go would stay down for DOS: each key
// with an event during the hook is as its last event left it, any other as
// the BIOS had it.
void hand_back_modifiers() {
    if (modifiers_seen == 0) return;
    BiosKeyboardFlags flags = bios_keyboard_flags();
    const unsigned before =
        (flags.shift & 0x03u) | (flags.shift2 & 0x03u) << 2 | (flags.status3 & 0x0Cu) << 2;
    const unsigned now = (before & ~unsigned{modifiers_seen}) | (modifiers_down & modifiers_seen);
    // Untouched, the either-key bits stay as the BIOS had them: not every
    // BIOS keeps the right-hand keys apart.
    unsigned either = flags.shift & 0x0Cu;
    if (modifiers_seen & CTRL_KEYS) either = (either & ~0x04u) | (now & CTRL_KEYS ? 0x04u : 0);
    if (modifiers_seen & ALT_KEYS) either = (either & ~0x08u) | (now & ALT_KEYS ? 0x08u : 0);
    flags.shift = static_cast<uint8_t>((flags.shift & 0xF0u) | (now & 0x03u) | either);
    flags.shift2 = static_cast<uint8_t>((flags.shift2 & 0xFCu) | (now >> 2 & 0x03u));
    flags.status3 = static_cast<uint8_t>((flags.status3 & 0xF3u) | (now >> 2 & 0x0Cu));
    set_bios_keyboard_flags(flags);
}

// Notes the make or break code of a Shift, Ctrl or Alt key. E0h 2Ah and
// E0h 36h are the keyboard's fake shifts around an extended key, and the
// 1Dh after E1h is part of Pause: none is a key.
void note_modifier(uint8_t code, uint8_t before) {
    const uint8_t base = code & 0x7F;
    uint8_t key = base == LEFT_SHIFT    ? LEFT_SHIFT_KEY
                  : base == RIGHT_SHIFT ? RIGHT_SHIFT_KEY
                  : base == CTRL        ? LEFT_CTRL_KEY
                  : base == ALT         ? LEFT_ALT_KEY
                                        : 0;
    if (key == 0 || before == 0xE1) return;
    if (before == 0xE0) {
        if (key & (LEFT_SHIFT_KEY | RIGHT_SHIFT_KEY)) return;
        key = static_cast<uint8_t>(key << 2); // the right-hand Ctrl or Alt
    }
    modifiers_seen |= key;
    if (code & RELEASE)
        modifiers_down &= static_cast<uint8_t>(~key);
    else
        modifiers_down |= key;
}

// Only a key press is noted, as DOS's own "press any key" would see it: a
// release, the E0h/E1h prefix of an extended key and a shift-type key alone
// (Shift, Ctrl, Alt, the three locks) are taken and dropped. Otherwise the
// release of the Enter that started the program, or the Ctrl of a Ctrl-C,
// would end the key wait. Ctrl+Break is a key: a keyboard sends it as E0h
// 46h (not Scroll Lock), DOSBox as Pause (E1h 1Dh 45h) with Ctrl down.
// Pause alone pauses and is dropped.
bool is_key_press(uint8_t code) {
    const uint8_t before = prefix;
    const bool in_pause = before == 0xE1 && (code & ~RELEASE) == CTRL;
    prefix = code == 0xE0 || code == 0xE1 ? code : in_pause ? PAUSE_MIDDLE : 0;
    if ((code & ~RELEASE) == CTRL && !in_pause) ctrl_held = !(code & RELEASE);
    note_modifier(code, before);
    // E0h, E1h and the controller's own answers (FAh, FEh) have bit 7 set
    // too; 00h is an overrun.
    if (code == 0 || code & RELEASE) return false;
    if (code == SCROLL_LOCK && before == 0xE0) return true;
    if (code == NUM_LOCK && before == PAUSE_MIDDLE) return ctrl_held;
    switch (code) {
    case CTRL:
    case LEFT_SHIFT:
    case RIGHT_SHIFT:
    case ALT:
    case CAPS_LOCK:
    case NUM_LOCK:
    case SCROLL_LOCK:
        return false;
    default:
        return true;
    }
}

} // namespace

// With the keyboard, DOS's break and critical-error handlers are taken: both
// would wait for a key that never comes, or end the program while vector
// 09h still points into it.
void hook_keyboard() {
    saved_break = dos_get_vector(break_interrupt);
    saved_critical_error = dos_get_vector(critical_error_interrupt);
    dos_set_vector(break_interrupt, break_entry());
    dos_set_vector(critical_error_interrupt, critical_error_entry());
    saved_vector = dos_get_vector(keyboard_interrupt);
    prefix = 0;
    ctrl_held = false;
    modifiers_seen = 0;
    modifiers_down = 0;
    dos_set_vector(keyboard_interrupt, key_interrupt_entry(key_interrupt_handler));
    hooked = true;
}

void unhook_keyboard() {
    if (!hooked) return;
    hand_back_modifiers();
    dos_set_vector(keyboard_interrupt, saved_vector);
    dos_set_vector(critical_error_interrupt, saved_critical_error);
    dos_set_vector(break_interrupt, saved_break);
    hooked = false;
}

void wait_key() {
    last_scancode = 0;
    while (last_scancode == 0)
        wait_for_interrupt();
    last_scancode = 0;
}

extern "C" void key_interrupt_handler() {
    const uint8_t code = port_in(keyboard_data);
    if (is_key_press(code)) last_scancode = code;
    // Acknowledge the byte: pulse bit 7 of the control port.
    const uint8_t control = port_in(keyboard_control);
    port_out(keyboard_control, control | 0x80);
    port_out(keyboard_control, control);
    port_out(interrupt_controller, end_of_interrupt);
}
