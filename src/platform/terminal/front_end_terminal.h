// The terminal front-end of the PC model (pc_front_end in the host link).
#pragma once
#include "platform/terminal/ansi_encoder.h"

// For tests: the frames go to screen_fd with this view, keys come from
// key_fd; shown false makes a batch run. Until then the front-end reads
// the environment and uses standard output and input.
void terminal_front_use(int screen_fd, int key_fd, bool shown, const AnsiView *view);
// For tests, after terminal_front_use: the terminal has an alternate
// screen, taken and left with these strings.
void terminal_front_use_screen_switch(const char *enter, const char *leave);
// Back to the environment's choice.
void terminal_front_reset();
