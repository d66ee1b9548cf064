// What the environment says about the terminal the program runs in.
#pragma once
#include "platform/terminal/terminfo.h"

struct TerminalOptions {
    bool shown;      // standard output is a terminal and TERM is not dumb
    bool utf8;       // the locale's codeset is UTF-8
    bool truecolour; // COLORTERM is truecolor or 24bit
    bool palette256; // else TERM or the terminal's own variables say 256 colours
    bool monochrome; // NO_COLOR is set, whatever its value
    // The alternate screen's switch (terminfo's smcup and rmcup, or that of
    // the terminals known to have one); empty when there is none.
    char enter_screen[TERMINFO_SWITCH_SIZE];
    char leave_screen[TERMINFO_SWITCH_SIZE];
};

// Everything but the alternate screen's switch, which is left empty.
TerminalOptions terminal_options();
// Fills in the switch: a look at the terminfo files, so only for a run that
// is shown.
void terminal_screen_switch(TerminalOptions *options);

// The size of the terminal on fd in cells; false when it cannot be told.
bool terminal_size(int fd, int *columns, int *rows);
