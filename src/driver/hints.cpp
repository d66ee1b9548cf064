#include "driver/hints.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "image/colour_table.h"
#include "image/pcx_kind.h"
#include "platform/notes.h"
#include "screen/run_screen.h"

namespace {

enum { MAX_NAME = 12, LINE_SIZE = 512, WORD_SIZE = 160 };
// The byte before the colour table as read_notes_marker answers it: -1
// where there is none (a file of just its table), MARKER_UNREAD where
// reading it failed.
enum { MARKER_UNREAD = -2 };

void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note(const char *format, ...) {
    char line[LINE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    note_line(line);
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// A name as typed, shown in a sentence: control bytes become '?', so that
// no name can move the cursor or change the terminal's colours.
const char *shown(const char *text, size_t length, char *out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < length && n + 1 < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out[n++] = c < 0x20 || c == 0x7F ? '?' : text[i];
    }
    out[n] = '\0';
    return out;
}

// A word for a command the person may copy into a shell: as it is where
// every byte is plain, else in single quotes. Answers nullptr for a word
// with control bytes, which no command shown should carry.
const char *shell_word(const char *text, size_t length, char *out, size_t size) {
    bool plain = length > 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return nullptr;
        if (!strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/+,:@%=-", c))
            plain = false;
    }
    size_t n = 0;
    if (plain) {
        if (length + 1 > size) return nullptr;
        memcpy(out, text, length);
        out[length] = '\0';
        return out;
    }
    out[n++] = '\'';
    for (size_t i = 0; i < length; ++i) {
        const char *piece = text[i] == '\'' ? "'\\''" : nullptr;
        const size_t more = piece ? 4 : 1;
        if (n + more + 2 > size) return nullptr;
        if (piece)
            memcpy(out + n, piece, more);
        else
            out[n] = text[i];
        n += more;
    }
    out[n++] = '\'';
    out[n] = '\0';
    return out;
}

// The parts of the argument that the hints talk about.
struct NameParts {
    size_t folder;      // length of the folder part, its last separator included (0: none)
    const char *file;   // the name after it
    size_t stem;        // the file's name up to its first dot
    int dots;           // dots in the file's name
    bool dotted_folder; // a dot in the folder part, where the name is cut
};

NameParts name_parts(const char *arg) {
    NameParts parts = {0, arg, 0, 0, false};
    for (const char *p = arg; *p; ++p)
        if (is_separator(*p)) parts.folder = static_cast<size_t>(p - arg) + 1;
    parts.file = arg + parts.folder;
    parts.dotted_folder = memchr(arg, '.', parts.folder) != nullptr;
    const char *dot = strchr(parts.file, '.');
    parts.stem = dot ? static_cast<size_t>(dot - parts.file) : strlen(parts.file);
    for (const char *p = parts.file; *p; ++p)
        parts.dots += *p == '.';
    return parts;
}

// The file's name as TINVEX can take it: at most 12 characters, one dot.
bool usable_stem(const NameParts &parts) {
    return parts.stem > 0 && parts.stem <= MAX_NAME && parts.dots <= 1;
}

// "cd FOLDER && tinvex STEM", or, where the folder cannot be shown as a
// word, "tinvex STEM there"; nullptr where the stem cannot be shown.
const char *command_in_folder(const char *arg, const NameParts &parts, char *out, size_t size) {
    char path[WORD_SIZE], folder[WORD_SIZE], stem[WORD_SIZE];
    // The root's own separator stays; any other last separator goes. A
    // backslash separates folders here as under DOS, a slash for the shell.
    const size_t folder_length = parts.folder > 1 ? parts.folder - 1 : parts.folder;
    if (!shell_word(parts.file, parts.stem, stem, sizeof stem)) return nullptr;
    // A folder too long to show is still the place to run it.
    const bool shown_folder = folder_length < sizeof path;
    for (size_t i = 0; shown_folder && i < folder_length; ++i)
        path[i] = arg[i] == '\\' ? '/' : arg[i];
    if (shown_folder && shell_word(path, folder_length, folder, sizeof folder))
        snprintf(out, size, "cd %s && tinvex %s", folder, stem);
    else
        snprintf(out, size, "tinvex %s there", stem);
    return out;
}

void hint_option() {
    note("TINVEX takes no options, only an image's name, such as tinvex rose for rose.pcx; "
         "man tinvex tells more.");
}

void hint_in_folder(const char *why, const char *arg, const NameParts &parts) {
    char command[2 * WORD_SIZE + 32];
    if (usable_stem(parts) && command_in_folder(arg, parts, command, sizeof command))
        note("%s: run TINVEX in the picture's folder (%s).", why, command);
    else
        note("%s: give the picture a shorter name%s, such as rose.pcx, and run TINVEX in its "
             "folder.",
             why, parts.dots > 1 ? " with one dot" : "");
}

// Where a picture of another format has the image's stem: what it is.
bool hint_other_format(const char *arg, const NameParts &parts) {
    static const char *const extensions[] = {".png",  ".gif", ".bmp", ".jpg",
                                             ".jpeg", ".lbm", ".iff"};
    const size_t stem = parts.folder + parts.stem;
    char name[WORD_SIZE];
    if (stem + sizeof ".jpeg" > sizeof name) return false;
    for (const char *extension : extensions) {
        memcpy(name, arg, stem);
        memcpy(name + stem, extension, strlen(extension) + 1);
        DosStream *stream = stream_open(name);
        if (!stream) continue;
        uint8_t start[32];
        const size_t got = stream_read(stream, start, sizeof start);
        FileStamp stamp;
        // The name as the disk spells it, in the folder as typed.
        if (stream_stamp(stream, &stamp) && stamp.name[0] &&
            parts.folder + strlen(stamp.name) < sizeof name)
            memcpy(name + parts.folder, stamp.name, strlen(stamp.name) + 1);
        stream_close(stream);
        const PictureKind kind = picture_kind(start, got);
        if (kind == PICTURE_UNKNOWN) continue;
        char found[WORD_SIZE];
        shown(name, strlen(name), found, sizeof found);
        if (kind == PICTURE_PCX) {
            char wanted[WORD_SIZE];
            note("%s is a PCX image: TINVEX reads %s.pcx, so copy or rename it to that name.",
                 found, shown(arg, stem, wanted, sizeof wanted));
        } else if (picture_indexed(kind, start, got))
            note("%s is a%s %s image: TINVEX reads 256-colour PCX images; save the picture as one "
                 "(8 bits, one plane), or use TINVEX's web page (tinvex.html), which reads %s too.",
                 found, kind == PICTURE_IFF ? "n" : "", picture_kind_name(kind),
                 picture_kind_name(kind));
        else
            note("%s is a%s %s image without a palette: TINVEX reads 256-colour PCX images; "
                 "reduce the picture to 256 colours and save it as a PCX (8 bits, one plane).",
                 found, kind == PICTURE_IFF ? "n" : "", picture_kind_name(kind));
        return true;
    }
    return false;
}

} // namespace

void say_no_argument() {
    note("Give the name of a 256-colour PCX image: tinvex rose reads rose.pcx and writes ROSE.PAL "
         "(man tinvex).");
}

void say_invalid_name(const char *arg) {
    if (arg[0] == '-') return hint_option();
    const NameParts parts = name_parts(arg);
    if (parts.folder > 0)
        return hint_in_folder("Names are at most 12 characters, a folder part included", arg,
                              parts);
    char stem[WORD_SIZE];
    if (usable_stem(parts) && shell_word(arg, parts.stem, stem, sizeof stem))
        note("Names are at most 12 characters, and the extension need not be typed: tinvex %s "
             "reads %s.pcx.",
             stem, stem);
    else if (parts.dots > 1)
        note("Names are at most 12 characters and end at their first dot: give the picture a "
             "shorter name with one dot, such as rose.pcx.");
    else
        note("Names are at most 12 characters: give the picture a shorter name, such as "
             "rose.pcx.");
}

void say_not_found(const char *arg) {
    if (arg[0] == '-') return hint_option();
    if (!arg[0])
        return note("The name is empty: give the picture's name, such as tinvex rose for "
                    "rose.pcx.");
    const NameParts parts = name_parts(arg);
    // pics/ or /: no file's name to look for, whatever the folder part.
    if (parts.folder > 0 && !*parts.file)
        return note("The name ends with a folder and names no picture: run TINVEX in that folder "
                    "with the picture's name, such as tinvex rose for rose.pcx.");
    if (parts.dotted_folder)
        return hint_in_folder("A name ends at its first dot, here in its folder part", arg, parts);
    if (parts.stem == 0)
        return note("A name ends at its first dot, and this one begins with it: give the picture "
                    "a name that does not, such as rose.pcx.");
    if (hint_other_format(arg, parts)) return;
    note("No readable file has that name with .pcx, in any case of its letters: check the name "
         "(ls), and run TINVEX where the picture is.");
}

void say_no_colour_table(DosStream *image) {
    uint8_t header[128];
    const size_t got = stream_read(image, header, sizeof header);
    char notice[PCX_NOTICE_SIZE];
    // Too short for its table, the file is never a 256-colour PCX.
    if (pcx_notice(header, got, -1, notice, sizeof notice)) note_line(notice);
}

// The file services' reason, where they give one; else the likely causes.
void say_cannot_read(const char *pcx_name) {
    char name[WORD_SIZE];
    const char *shown_name = shown(pcx_name, strlen(pcx_name), name, sizeof name);
    const char *reason = file_failure_reason();
    if (*reason)
        note("%s could not be read: %s. No palette file was written; run TINVEX again once the "
             "file reads whole.",
             shown_name, reason);
    else
        note("%s could not be read whole as it was at the start (a read error, or the file "
             "changed during the run): run TINVEX again once nothing writes to it.",
             shown_name);
}

void say_cannot_write(const char *pal_name) {
    char name[WORD_SIZE];
    const char *shown_name = shown(pal_name, strlen(pal_name), name, sizeof name);
    const char *reason = file_failure_reason();
    if (*reason)
        note("%s could not be written: %s. Mend that, or copy the picture into a folder of your "
             "own on a disk with room, and run TINVEX there.",
             shown_name, reason);
    else
        note("%s could not be written: it is no regular file, leads to the image, changed "
             "during the run (another run wrote it?) or is too long to rewrite; ls -l shows "
             "which, or copy the picture into a folder of your own and run TINVEX there.",
             shown_name);
}

int read_notes_marker(DosStream *image) {
    const int marker = read_table_marker(image);
    if (marker < 0 && dos_file_size(image->handle) != COLOUR_TABLE_SIZE) return MARKER_UNREAD;
    return marker;
}

void say_after_run(const char *pal_name, int entries, bool saved, const PcxHeader *header,
                   int table_marker) {
    char name[WORD_SIZE], line[LINE_SIZE];
    shown(pal_name, strlen(pal_name), name, sizeof name);
    if (saved)
        snprintf(line, sizeof line, "%s: %d %s (%d/256 used, %d%% optimized)", name, entries,
                 entries == 1 ? "entry" : "entries", entries - 1, optimized_percent(entries));
    else
        snprintf(line, sizeof line, "%s not saved", name);
    note_answer(line);
    // A marker that could not be read says nothing of the table: the header
    // alone decides then.
    if (table_marker == MARKER_UNREAD) table_marker = COLOUR_TABLE_MARKER;
    char notice[PCX_NOTICE_SIZE];
    if (pcx_notice(header->raw, sizeof header->raw, table_marker, notice, sizeof notice))
        note_line(notice);
}
