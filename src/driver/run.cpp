#include "driver/run.h"

#include <stdio.h>
#include <string.h>

#include "driver/hints.h"
#include "image/colour_table.h"
#include "image/palette_file.h"
#include "image/pcx_header.h"
#include "image/scan.h"
#include "keyboard/keyboard.h"
#include "platform/files.h"
#include "screen/progress.h"
#include "screen/run_screen.h"

char pcx_name[NAME_SIZE];
char pal_name[NAME_SIZE];

enum { EXIT_DONE = 0, EXIT_REFUSED = 1 };

void make_names(const char *arg) {
    size_t stem = strlen(arg);
    if (stem > MAX_STEM) stem = MAX_STEM;
    const char *dot = static_cast<const char *>(memchr(arg, '.', stem));
    if (dot) stem = static_cast<size_t>(dot - arg);
    memcpy(pcx_name, arg, stem);
    memcpy(pal_name, arg, stem);
    memcpy(pcx_name + stem, ".PCX", 5);
    memcpy(pal_name + stem, ".PAL", 5);
}

namespace {

void to_upper(char *name) {
    for (; *name; ++name)
        if (*name >= 'a' && *name <= 'z') *name = static_cast<char>(*name - 'a' + 'A');
}

// Only the file's own name: the folders are found as typed, so that of two
// folders whose names differ in case the one typed gets the palette file.
void to_upper_file_part(char *path) {
    char *file = path;
    for (char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    to_upper(file);
}

// Whether the image is still the file the run opened.
bool still_as_opened(const DosStream *image, const FileStamp &opened) {
    FileStamp now;
    return stream_stamp(image, &now) && same_stamp(now, opened);
}

int refuse_not_found(const char *arg) {
    to_upper(pcx_name);
    printf("ERROR: File not found [%s].\n", pcx_name);
    hint_not_found(arg);
    return EXIT_REFUSED;
}

} // namespace

HeaderValues header_values(const PcxHeader *header) {
    return {header->version, header->encoding, pcx_width(header), pcx_height(header),
            header->nplanes};
}

int run_program(int argc, char **argv) {
    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);

    if (argc < 2 || !argv[1]) {
        printf("You must specify a filename : TINVEX example.pcx\n\n");
        hint_no_argument();
        return EXIT_REFUSED;
    }
    const char *arg = argv[1];
    if (strlen(arg) > MAX_STEM) {
        printf("ERROR: Invalid filename.\n");
        hint_invalid_name(arg);
        return EXIT_REFUSED;
    }
    make_names(arg);
    // The image is opened once: the open is the test that it exists, and
    // what it is at the open is what the scan must find to the end.
    DosStream *image = stream_open(pcx_name);
    if (!image) return refuse_not_found(arg);
    const int32_t size = dos_file_size(image->handle);
    if (size >= 0 && size < COLOUR_TABLE_SIZE) {
        to_upper(pcx_name);
        printf("ERROR: No colour table [%s].\n", pcx_name);
        hint_no_colour_table(image);
        stream_close(image);
        return EXIT_REFUSED;
    }
    FileStamp opened;
    bool unchanged = stream_stamp(image, &opened);

    // Hooking the keyboard also begins the terminal session (the screen taken).
    hook_keyboard();
    read_header(image);
    to_upper(pcx_name);
    to_upper_file_part(pal_name);

    const HeaderValues shown = header_values(&pcx_header);
    setup_screen(pcx_name, pal_name, &shown);
    scan_image(image);
    unchanged = unchanged && still_as_opened(image, opened);
    const bool table = read_colour_table(image);
    unchanged = unchanged && still_as_opened(image, opened);
    // A failed read is no end of the file: a palette from part of the data,
    // from a table that is not all there, or from a file that changed under
    // the run, would be wrong.
    const bool read_whole = table && !image->failed && unchanged;
    const int table_marker = notes_table_marker(image);
    stream_close(image);

    sort_used();
    const bool saved = read_whole && write_palette_file(pal_name, &opened);
    show_result(used_colours.count, saved);
    wait_key();
    restore_console();
    // Unhooking ends it: the terminal is given back before anything is printed.
    unhook_keyboard();
    note_after_run(pal_name, sorted.count, saved, &pcx_header, table_marker);

    if (!read_whole) {
        printf("ERROR: Cannot read [%s].\n", pcx_name);
        hint_cannot_read(pcx_name);
        return EXIT_REFUSED;
    }
    if (!saved) {
        printf("ERROR: Cannot write [%s].\n", pal_name);
        hint_cannot_write(pal_name);
        return EXIT_REFUSED;
    }
    return EXIT_DONE;
}
