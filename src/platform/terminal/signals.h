// The terminal taken over for a run and always given back: on a normal end,
// at exit, when a signal ends the program (through the ending-signal owner)
// and around a stop. The stop, continue and resize signals are owned here.
#pragma once

// The terminal's alternate screen switch from now on (empty or null: the
// terminal has none, and the run draws over the user's screen).
void terminal_use_screen_switch(const char *enter, const char *leave);
// Frames go to fd from now on. Whatever happens, fd gets the reset string
// before the program ends: colours reset, autowrap and cursor back on, and
// the user's own screen back from the alternate one. Answers what must be
// sent before the first frame: the switch to the alternate screen, or "".
const char *terminal_own_screen(int fd);
// Gives the screen back now; nothing happens when it is not owned.
void terminal_free_screen();
// The handlers, installed once: before raw mode is taken, too.
void terminal_take_signals();

// True once after the terminal was resized or the program came back from
// a stop: the next frame must repaint everything.
bool terminal_take_repaint();
bool terminal_repaint_due();

// Sleeps until fd has input (answers 1) or a repaint is due (0); -1 when
// fd cannot be waited on. A resize just before the call is not missed.
int terminal_wait_input(int fd);
