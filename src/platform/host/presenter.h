// Mirrors the PC model onto the terminal.
#pragma once

// The model changed; the presenter draws when its frame rate allows.
void presenter_damage();
// Draws what changed now (before a wait, when the cursor comes back).
void presenter_flush();

// True when the run's screen is shown on a terminal. Standard output that
// is not a terminal, or TERM=dumb, makes a batch run: nothing is drawn.
bool presenter_shown();
// Gives the terminal back: colours reset, autowrap and cursor on. A later
// change of the model takes it over again with a full frame.
void presenter_release();

// How frames are written; read from the environment and the terminal on
// first use.
struct PresenterOptions {
    bool utf8;       // the locale's codeset is UTF-8; else ASCII stand-ins
    bool truecolour; // COLORTERM says 24-bit: the exact VGA colours
    int columns;     // the terminal's size in cells
    int rows;
};

// From now on frames go to fd with these options, starting with a full
// one (the tests use a pipe).
void presenter_attach(int fd, const PresenterOptions *options);
// Gives the terminal back and draws no more.
void presenter_detach();
