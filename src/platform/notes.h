// Lines for the person who runs the program, beside its own output: the
// cause of a refusal and the way out, what kind of file an image is, what
// a run wrote. Only a target whose target_caps.h sets target_notes has a
// place for them (the POSIX program: standard error) and provides these;
// the program composes none elsewhere.
#pragma once

// One line; the line end is added.
void note_line(const char *text);

// The line that keeps a run's answer once its screen is gone (the
// alternate screen gives the user's own back after the key). Only a run
// that showed its screen writes it: a batch run's answer is its status and
// its file.
void note_answer(const char *text);
