// What the person is told beside the program's own messages, where the
// target has a place for notes (target_notes): for each refusal, one line
// with its cause and the way out; after a run, what it wrote and whether
// its image is a 256-colour PCX at all. The messages themselves, on
// standard output, stay as they are.
#pragma once
#include "image/pcx_header.h"
#include "platform/files.h"
#include "target_caps.h"

// The lines, composed in hints.cpp. The run calls them through the hint_
// and note_ wrappers below, which leave them out of a program whose target
// has no notes (TINVEX.COM carries none of them).
void say_no_argument();
void say_invalid_name(const char *arg);
void say_not_found(const char *arg);
void say_no_colour_table(DosStream *image);
void say_cannot_read(const char *image_name);
void say_cannot_write(const char *palette_name);
int read_notes_marker(DosStream *image);
void say_after_run(const char *palette_name, int entries, bool saved, const PcxHeader *header,
                   int table_marker);

inline void hint_no_argument() {
    if constexpr (target_notes) say_no_argument();
}
// The argument is longer than 12 characters.
inline void hint_invalid_name(const char *arg) {
    if constexpr (target_notes) say_invalid_name(arg);
}
// No image of the name that arg gives; a picture of another format under
// the same stem is looked for.
inline void hint_not_found(const char *arg) {
    if constexpr (target_notes) say_not_found(arg);
}
// The image is open at its start and shorter than a colour table.
inline void hint_no_colour_table(DosStream *image) {
    if constexpr (target_notes) say_no_colour_table(image);
}
// The run's Cannot read and Cannot write, for the names in their messages.
inline void hint_cannot_read(const char *image_name) {
    if constexpr (target_notes) say_cannot_read(image_name);
}
inline void hint_cannot_write(const char *palette_name) {
    if constexpr (target_notes) say_cannot_write(palette_name);
}

// The byte before the image's colour table, read while the image is open,
// for the notice after the run (-1 where there are no notes).
inline int notes_table_marker(DosStream *image) {
    if constexpr (target_notes) return read_notes_marker(image);
    return -1;
}
// After the run has given the terminal back: the line that keeps its
// answer (a run that showed its screen only), then the notice for an image
// that is not a 256-colour PCX.
inline void note_after_run(const char *palette_name, int entries, bool saved,
                           const PcxHeader *header, int table_marker) {
    if constexpr (target_notes) say_after_run(palette_name, entries, saved, header, table_marker);
}
