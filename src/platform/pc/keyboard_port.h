// The PC model's keyboard hardware: a controller with its data and control
// ports, the vector table that its interrupt goes through, and the BIOS's
// keyboard flags. Key events come from the front-end, taken by the clock at
// frame time and in the key wait. The services of platform/interrupts.h
// over it are interrupts_pc.cpp's.
#pragma once
#include <stdint.h>

#include "platform/interrupts.h"

struct KeyboardController {
    uint8_t data;          // port 60h: the scan code of the last event
    uint8_t control;       // port 61h as last written
    uint16_t acknowledged; // completed pulses of bit 7 of port 61h
    bool in_service;       // an interrupt not yet ended at port 20h
    uint32_t delivered;    // interrupts 09h raised so far
};

extern KeyboardController keyboard_controller;

// 0040:0017, 0040:0018 and 0040:0096; the model's ROM routine keeps nothing,
// so they change only when a program sets them.
extern BiosKeyboardFlags bios_keyboard;

// Puts a scan code on port 60h and raises interrupt 09h through the
// vector table, as the keyboard controller does.
void raise_key_interrupt(uint8_t scan_code);

// The event given when there is no more input, or no keyboard to wait on:
// the make code of Esc.
enum : uint8_t { SCAN_NO_MORE_INPUT = 0x01 };

// The program's entry stub for interrupt 09h, as if loaded at segment 0x1000.
constexpr FarPointer PROGRAM_KEY_ENTRY = {0x0103, 0x1000};

// Whether vector 09h leads to the program's handler.
bool keyboard_hooked();
// The vector table as memory: what a vector holds (the ROM's routine until
// it is set) and a store with no other effect.
FarPointer vector_load(uint8_t number);
void vector_store(uint8_t number, FarPointer handler);
// The handler that the program's entry stub calls.
void key_handler_store(void (*handler)());
// Power-on state of the vectors, the ports and the flags.
void keyboard_port_reset();

// Power-on state of the vectors, the ports and the clock (for tests).
void pc_interrupts_reset();
