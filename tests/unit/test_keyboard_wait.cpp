// The keyboard hook, its interrupt handler and the key wait on the host's
// PC model, with key bytes coming through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include "keyboard/keyboard.h"
#include "platform/interrupts.h"
#include "platform/pc/keyboard_port.h"
#include "platform/pc/pc_clock.h"
#include "platform/pc/pc_model.h"
#include "platform/terminal/front_end_terminal.h"
#include "platform/terminal/tty_keys.h"

namespace {

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_interrupts_reset();
        pc_model_reset(3);
        screen = tmpfile();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(pipe(keys), 0);
        // Not shown unless a test says so.
        terminal_front_use(fileno(screen), keys[0], false, &view);
    }
    void TearDown() override {
        unhook_keyboard();
        pc_interrupts_reset();
        terminal_front_reset();
        fclose(screen);
        close(keys[0]);
        if (keys[1] >= 0) close(keys[1]);
        last_scancode = 0;
    }
    // The screen is shown (on a file), so key bytes are waited for.
    void show_screen() { terminal_front_use(fileno(screen), keys[0], true, &view); }
    void type(const void *bytes, size_t size) {
        ASSERT_EQ(write(keys[1], bytes, size), static_cast<ssize_t>(size));
    }
    void end_input() {
        close(keys[1]);
        keys[1] = -1;
    }
    bool keys_pending() {
        struct pollfd ready = {keys[0], POLLIN, 0};
        return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN);
    }

    static constexpr AnsiView view = {true, false, 80, 25};
    FILE *screen = nullptr;
    int keys[2] = {-1, -1};
};

// Bytes as the keys that type them, in set-1 make codes.
TEST(ScanCodes, BytesBecomeMakeCodesOfTheirKeys) {
    struct Case {
        uint8_t byte;
        uint8_t scan_code;
        const char *key;
    };
    const Case cases[] = {
        {'a', 0x1E, "A"},
        {'A', 0x1E, "Shift-A"},
        {'q', 0x10, "Q"},
        {'z', 0x2C, "Z"},
        {'m', 0x32, "M"},
        {'1', 0x02, "1"},
        {'0', 0x0B, "0"},
        {'!', 0x02, "Shift-1"},
        {'@', 0x03, "Shift-2"},
        {' ', 0x39, "Space"},
        {'\r', 0x1C, "Enter"},
        {'\n', 0x1C, "a line end"},
        {0x1B, 0x01, "Esc"},
        {0x7F, 0x0E, "Backspace"},
        {0x08, 0x0E, "Ctrl-H"},
        {'\t', 0x0F, "Tab"},
        {0x03, 0x2E, "Ctrl-C"},
        {0x1A, 0x2C, "Ctrl-Z"},
        {0x1C, 0x2B, "Ctrl-\\"},
        {0x00, 0x03, "Ctrl-@ (NUL)"},
        {'/', 0x35, "/"},
        {'~', 0x29, "Shift-`"},
        {'[', 0x1A, "["},
        {'}', 0x1B, "Shift-]"},
        {0xC3, 0x56, "a byte of a UTF-8 character: the 102nd key"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scan_code_for_byte(c.byte), c.scan_code) << c.key;
}

TEST(ScanCodes, EveryByteIsAPressThatCounts) {
    for (int byte = 0; byte < 256; ++byte) {
        const uint8_t code = scan_code_for_byte(static_cast<uint8_t>(byte));
        EXPECT_NE(code, 0) << byte;
        EXPECT_LT(code, 0x80) << byte << " is a make code, not a release";
    }
}

TEST_F(KeyboardTest, HookTakesBreakAndCriticalErrorAndUnhookGivesThemBack) {
    // Handlers of DOS's own, installed before the run.
    const FarPointer dos_break = {0x1234, 0x0070};
    const FarPointer dos_critical = {0x5678, 0x0070};
    dos_set_vector(0x23, dos_break);
    dos_set_vector(0x24, dos_critical);
    hook_keyboard();
    EXPECT_EQ(dos_get_vector(0x23).offset, break_entry().offset);
    EXPECT_EQ(dos_get_vector(0x23).segment, break_entry().segment);
    EXPECT_EQ(dos_get_vector(0x24).offset, critical_error_entry().offset);
    EXPECT_EQ(dos_get_vector(0x24).segment, critical_error_entry().segment);
    EXPECT_FALSE(break_entry().offset == critical_error_entry().offset);
    unhook_keyboard();
    EXPECT_EQ(dos_get_vector(0x23).offset, dos_break.offset);
    EXPECT_EQ(dos_get_vector(0x23).segment, dos_break.segment);
    EXPECT_EQ(dos_get_vector(0x24).offset, dos_critical.offset);
    EXPECT_EQ(dos_get_vector(0x24).segment, dos_critical.segment);
    // A second unhook changes nothing.
    dos_set_vector(0x24, FarPointer{1, 2});
    unhook_keyboard();
    EXPECT_EQ(dos_get_vector(0x24).offset, 1);
}

TEST_F(KeyboardTest, HookSavesTheBiosHandlerAndUnhookPutsItBack) {
    const FarPointer bios = dos_get_vector(9);
    hook_keyboard();
    const FarPointer hooked = dos_get_vector(9);
    EXPECT_EQ(hooked.segment, key_interrupt_entry(key_interrupt_handler).segment);
    EXPECT_EQ(hooked.offset, key_interrupt_entry(key_interrupt_handler).offset);
    EXPECT_FALSE(hooked.segment == bios.segment && hooked.offset == bios.offset);
    unhook_keyboard();
    EXPECT_EQ(dos_get_vector(9).segment, bios.segment);
    EXPECT_EQ(dos_get_vector(9).offset, bios.offset);
    // Another vector is only kept.
    dos_set_vector(0x1C, FarPointer{0x1234, 0x5678});
    EXPECT_EQ(dos_get_vector(0x1C).offset, 0x1234);
}

TEST_F(KeyboardTest, HandlerNotesOnlyKeyPressesAndAcknowledgesEveryByte) {
    hook_keyboard();
    struct Case {
        const char *what;
        uint8_t scan_code;
        bool noted;
    };
    const Case cases[] = {
        {"A pressed", 0x1E, true},
        {"A released", 0x9E, false},
        {"Esc pressed", 0x01, true},
        {"Enter released", 0x9C, false},
        {"Enter pressed", 0x1C, true},
        {"F12 pressed", 0x58, true},
        {"the E0h prefix", 0xE0, false},
        {"the E1h prefix", 0xE1, false},
        {"Up pressed (after E0h)", 0x48, true},
        {"Ctrl pressed", 0x1D, false},
        {"left Shift pressed", 0x2A, false},
        {"right Shift pressed", 0x36, false},
        {"Alt pressed", 0x38, false},
        {"Caps Lock pressed", 0x3A, false},
        {"Num Lock pressed", 0x45, false},
        {"Scroll Lock pressed", 0x46, false},
        {"keypad 7 pressed", 0x47, true},
        {"keypad * pressed", 0x37, true},
        {"Space pressed", 0x39, true},
        {"the E0h prefix of Break", 0xE0, false},
        {"Ctrl+Break pressed (E0h 46h)", 0x46, true},
        {"the E0h prefix of the release", 0xE0, false},
        {"Ctrl+Break released (E0h C6h)", 0xC6, false},
        {"the E0h prefix of right Ctrl", 0xE0, false},
        {"right Ctrl pressed (E0h 1Dh)", 0x1D, false},
        {"the E0h prefix of right Ctrl's release", 0xE0, false},
        {"right Ctrl released (E0h 9Dh)", 0x9D, false},
        {"the E0h prefix of a fake Shift", 0xE0, false},
        {"a fake Shift (E0h 2Ah)", 0x2A, false},
        {"the E1h prefix of Pause", 0xE1, false},
        {"Pause: its Ctrl", 0x1D, false},
        {"Pause: its Num Lock", 0x45, false},
        {"Scroll Lock after a key", 0x46, false},
        {"Ctrl pressed for Break", 0x1D, false},
        {"the E1h prefix of Pause with Ctrl", 0xE1, false},
        {"Pause with Ctrl: its 1Dh", 0x1D, false},
        {"Pause with Ctrl: Break", 0x45, true},
        {"the E1h prefix of Pause's release", 0xE1, false},
        {"Pause's release: its 9Dh", 0x9D, false},
        {"Pause's release: its C5h", 0xC5, false},
        {"Num Lock with Ctrl down", 0x45, false},
        {"Ctrl released", 0x9D, false},
        {"the E1h prefix of Pause after Ctrl", 0xE1, false},
        {"Pause after Ctrl: its 1Dh", 0x1D, false},
        {"Pause after Ctrl: its 45h", 0x45, false},
        {"the controller's acknowledge", 0xFA, false},
        {"an overrun", 0x00, false},
    };
    for (const Case &c : cases) {
        last_scancode = 0x7F;
        const uint16_t acknowledged = keyboard_controller.acknowledged;
        raise_key_interrupt(c.scan_code);
        EXPECT_EQ(last_scancode, c.noted ? c.scan_code : 0x7F) << c.what;
        EXPECT_EQ(keyboard_controller.acknowledged, acknowledged + 1) << c.what;
        EXPECT_FALSE(keyboard_controller.in_service) << c.what;
        EXPECT_EQ(keyboard_controller.control & 0x80, 0) << c.what;
    }
}

// The BIOS flags (0040:0017, 0040:0018, 0040:0096) as the unhook leaves
// them, from the flags before the run and the Shift, Ctrl and Alt codes
// during it.
TEST_F(KeyboardTest, UnhookSetsTheBiosShiftFlagsToTheKeysAsTheyAre) {
    struct Case {
        const char *what;
        BiosKeyboardFlags before;
        uint8_t codes[8];
        BiosKeyboardFlags after;
        uint8_t noted; // the key the wait would see, or 0
    };
    const Case cases[] = {
        {"left Shift let go", {0x02, 0, 0}, {0xAA}, {0x00, 0, 0}, 0},
        {"right Shift let go", {0x01, 0, 0}, {0xB6}, {0x00, 0, 0}, 0},
        {"left Ctrl let go", {0x04, 0x01, 0}, {0x9D}, {0x00, 0x00, 0}, 0},
        {"left Alt let go", {0x08, 0x02, 0}, {0xB8}, {0x00, 0x00, 0}, 0},
        {"right Ctrl let go", {0x04, 0, 0x04}, {0xE0, 0x9D}, {0x00, 0, 0x00}, 0},
        {"right Alt let go", {0x08, 0, 0x08}, {0xE0, 0xB8}, {0x00, 0, 0x00}, 0},
        {"left Ctrl let go, right Ctrl still down",
         {0x04, 0x01, 0x04},
         {0x9D},
         {0x04, 0x00, 0x04},
         0},
        {"Shift and Ctrl pressed and held", {0, 0, 0}, {0x2A, 0x1D, 0x1E}, {0x06, 0x01, 0}, 0x1E},
        {"a key pressed and let go", {0x02, 0, 0}, {0x2A, 0xAA}, {0x00, 0, 0}, 0},
        {"held all through, no event", {0x02, 0, 0}, {0x1E, 0x9E}, {0x02, 0, 0}, 0x1E},
        {"the locks and other bits are kept", {0x72, 0xF4, 0x13}, {0xAA}, {0x70, 0xF4, 0x13}, 0},
        {"fake Shifts around an arrow",
         {0x02, 0, 0},
         {0xE0, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x2A},
         {0x02, 0, 0},
         0x48},
        {"Pause's 1Dh and 9Dh are no Ctrl",
         {0x04, 0x01, 0},
         {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
         {0x04, 0x01, 0},
         0},
    };
    for (const Case &c : cases) {
        set_bios_keyboard_flags(c.before);
        hook_keyboard();
        for (uint8_t code : c.codes)
            if (code != 0) raise_key_interrupt(code);
        unhook_keyboard();
        const BiosKeyboardFlags got = bios_keyboard_flags();
        EXPECT_EQ(got.shift, c.after.shift) << c.what;
        EXPECT_EQ(got.shift2, c.after.shift2) << c.what;
        EXPECT_EQ(got.status3, c.after.status3) << c.what;
        // The word the wait reads is as before: no Shift, Ctrl or Alt is a key.
        EXPECT_EQ(last_scancode, c.noted) << c.what;
        last_scancode = 0;
    }
}

TEST_F(KeyboardTest, UnhookedEventsDoNotReachTheHandler) {
    hook_keyboard();
    unhook_keyboard();
    last_scancode = 0;
    raise_key_interrupt(0x1E);
    EXPECT_EQ(last_scancode, 0);
    EXPECT_FALSE(keyboard_controller.in_service);
}

TEST_F(KeyboardTest, WaitEndsAtTheNextKeyAndTakesOnlyIt) {
    show_screen();
    hook_keyboard();
    type("qw", 2);
    wait_key();
    EXPECT_EQ(keyboard_controller.data, 0x10) << "Q ended the wait";
    EXPECT_EQ(last_scancode, 0) << "the wait leaves the word clear";
    char rest = 0;
    EXPECT_EQ(read(keys[0], &rest, 1), 1);
    EXPECT_EQ(rest, 'w') << "the byte after it stays for whoever reads next";
}

TEST_F(KeyboardTest, ANulByteIsAKey) {
    show_screen();
    hook_keyboard();
    type("\0", 1);
    wait_key();
    EXPECT_EQ(keyboard_controller.data, 0x03);
    EXPECT_FALSE(keys_pending());
}

TEST_F(KeyboardTest, EventsBeforeThePromptDoNotCount) {
    show_screen();
    hook_keyboard();
    // Keys during the run: the handler notes them.
    raise_key_interrupt(0x1E);
    raise_key_interrupt(0x9E);
    EXPECT_EQ(last_scancode, 0x1E);
    type("z", 1);
    wait_key();
    EXPECT_FALSE(keys_pending()) << "the wait went on to the key after the prompt";
    EXPECT_EQ(keyboard_controller.data, 0x2C);
}

TEST_F(KeyboardTest, EndOfInputEndsEveryWaitAtOnce) {
    show_screen();
    hook_keyboard();
    end_input();
    for (int i = 0; i < 3; ++i) {
        wait_key();
        EXPECT_EQ(keyboard_controller.data, SCAN_NO_MORE_INPUT) << i;
    }
}

TEST_F(KeyboardTest, WithoutAScreenTheWaitNeverBlocks) {
    // A batch run: nothing is shown, so nobody is asked for a key. The pipe
    // stays open and empty; a wait on it would never end.
    hook_keyboard();
    alarm(20);
    wait_key();
    alarm(0);
    EXPECT_EQ(keyboard_controller.data, SCAN_NO_MORE_INPUT);
}

TEST_F(KeyboardTest, WaitShowsTheScreenFirst) {
    show_screen();
    hook_keyboard();
    const int fd = fileno(screen);
    pc_frame_now();
    const off_t before = lseek(fd, 0, SEEK_END);
    pc_model.text[0] = 'K'; // changed within the frame time: no frame yet
    pc_changed(0, 2);
    type("k", 1);
    wait_key();
    EXPECT_GT(lseek(fd, 0, SEEK_END), before) << "the last change went out before the wait";
}

} // namespace
