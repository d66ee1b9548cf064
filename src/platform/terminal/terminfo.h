// The alternate screen's switch from the terminal's compiled terminfo entry,
// read directly (no library): the files are looked for where ncurses looks,
// read whole but bounded, and every offset checked before it is used.
#pragma once
#include <stddef.h>

enum { TERMINFO_SWITCH_SIZE = 48 };

// The strings that enter and leave the alternate screen (smcup and rmcup)
// of the terminal named, without padding, NUL-terminated. False when the
// entry cannot be found or read, lacks either string, or one of them is
// parameterised or longer than TERMINFO_SWITCH_SIZE - 1 bytes.
bool terminfo_screen_switch(const char *name, char *enter, char *leave);

// The same from a compiled entry in memory: for tests.
bool terminfo_parse_switch(const unsigned char *entry, size_t size, char *enter, char *leave);
