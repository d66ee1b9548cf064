// The PC model's keyboard: a controller with its data and control ports,
// the interrupt-controller port, and the input that feeds it.
#pragma once
#include <stdint.h>

struct KeyboardController {
    uint8_t data;          // port 60h: the scan code of the last event
    uint8_t control;       // port 61h as last written
    uint16_t acknowledged; // completed pulses of bit 7 of port 61h
    bool in_service;       // an interrupt not yet ended at port 20h
    uint32_t delivered;    // interrupts 09h raised so far
};

extern KeyboardController keyboard_controller;

// Puts a scan code on port 60h and raises interrupt 09h through the
// vector table, as the keyboard controller does.
void raise_key_interrupt(uint8_t scan_code);

// The event given when there is no more input, or no keyboard to wait on:
// the make code of Esc.
enum : uint8_t { SCAN_NO_MORE_INPUT = 0x01 };
// The PC set-1 make code of the key that sends this byte; never 0.
uint8_t scan_code_for_byte(uint8_t byte);

// Key events come from standard input unless a test names another file.
void keyboard_input_use(int fd);
// Taken when vector 09h is hooked: a terminal goes into raw mode when the
// screen is shown. Given back when the vector is put back.
void keyboard_input_attach();
void keyboard_input_detach();
// At each change of the screen: an interrupt for each byte the terminal
// already has, so keys typed before the key wait are not counted by it.
void host_keyboard_tick();
// Raises at least one interrupt, sleeping until there is input if need be.
void keyboard_input_wait();

// Power-on state of the vectors, the ports and the input (for tests).
void host_interrupts_reset();
