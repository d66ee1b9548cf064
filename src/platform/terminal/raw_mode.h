// The terminal's line discipline set aside for a run, and put back.
#pragma once

// Raw mode on the terminal fd: no echo, no line editing, no signal keys,
// no flow control; the settings found are kept. Answers false (and
// changes nothing) when fd is not a terminal.
bool terminal_enter_raw(int fd);
// Discards input that is still pending and puts the kept settings back
// exactly.
void terminal_leave_raw();

// For the signal handlers (async-signal-safe): the settings found put back
// (with pending input thrown away when discard_input), and raw mode taken
// again after a stop. Nothing happens when raw mode is not on, nor while
// another job has the terminal (see terminal_in_background).
void raw_mode_give_back(bool discard_input);
void raw_mode_take_again();

// True while the shell has another job in the terminal's foreground (this
// run stopped, or continued in the background): its modes and the keys typed
// are that job's. Async-signal-safe.
bool terminal_in_background(int fd);
