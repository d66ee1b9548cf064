// The alternate screen's switch from the terminal's compiled terminfo entry,
// found where ncurses finds it and read here rather than through libtinfo,
// which waits forever on a FIFO put where an entry is looked for (see
// doc/ARCHITECTURE.md). Every offset is checked before it is used.
#pragma once
#include <stddef.h>

enum { TERMINFO_SWITCH_SIZE = 48 };

// The strings that enter and leave the alternate screen (smcup and rmcup)
// of the terminal named, without padding, NUL-terminated. The places are
// searched in ncurses's order, past missing and broken entries; the first
// entry that reads is the terminal's. False when there is none, or it
// lacks either string, or one of them is parameterised or longer than
// TERMINFO_SWITCH_SIZE - 1 bytes.
bool terminfo_screen_switch(const char *name, char *enter, char *leave);

// What one compiled entry in memory gives: for tests.
enum TerminfoEntry {
    TERMINFO_BROKEN,    // not an entry as ncurses reads one: the search goes on
    TERMINFO_NO_SWITCH, // the terminal's entry, without a usable switch
    TERMINFO_SWITCH,    // enter and leave are filled in
};
TerminfoEntry terminfo_read_entry(const unsigned char *entry, size_t size, char *enter,
                                  char *leave);
// True only for TERMINFO_SWITCH.
bool terminfo_parse_switch(const unsigned char *entry, size_t size, char *enter, char *leave);
