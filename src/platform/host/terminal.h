// The real terminal under the host build: taking it over for a run and
// giving it back as it was found, on a normal end and on every signal that
// ends or stops the program.
#pragma once

// Frames of the PC screen go to fd from now on. Whatever happens, fd gets
// the reset string before the program ends: colours reset, autowrap and
// cursor back on.
void terminal_own_screen(int fd);
// Gives the screen back now; nothing happens when it is not owned.
void terminal_free_screen();

// Raw mode on the terminal fd: no echo, no line editing, no signal keys,
// no flow control; the settings found are kept. Answers false (and
// changes nothing) when fd is not a terminal.
bool terminal_enter_raw(int fd);
// Discards input that is still pending and puts the kept settings back
// exactly.
void terminal_leave_raw();

// True once after the terminal was resized or the program came back from
// a stop: the next frame must repaint everything.
bool terminal_take_repaint();
// The size of the terminal on fd in cells; false when it cannot be told.
bool terminal_size(int fd, int *columns, int *rows);

// Sleeps until fd has input (answers 1) or a repaint is due (0); -1 when
// fd cannot be waited on. A resize just before the call is not missed.
int terminal_wait_input(int fd);
