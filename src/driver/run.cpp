#include "driver/run.h"

#include <stdio.h>
#include <string.h>

#include "image/colour_table.h"
#include "image/palette_file.h"
#include "image/pcx_header.h"
#include "image/used_colours.h"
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

bool file_exists(const char *path) {
    const int handle = dos_open_read(path);
    if (handle < 0) return false;
    dos_close(handle);
    return true;
}

static void to_upper(char *name) {
    for (; *name; ++name)
        if (*name >= 'a' && *name <= 'z') *name = static_cast<char>(*name - 'a' + 'A');
}

// Only the file's own name: the folders are found as typed, so that of two
// folders whose names differ in case the one typed gets the palette file.
static void to_upper_file_part(char *path) {
    char *file = path;
    for (char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    to_upper(file);
}

// Size of the file, or -1 if it cannot be opened.
static int32_t file_size(const char *path) {
    const int handle = dos_open_read(path);
    if (handle < 0) return -1;
    const int32_t size = dos_file_size(handle);
    dos_close(handle);
    return size;
}

static int refuse_not_found() {
    to_upper(pcx_name);
    printf("ERROR: File not found [%s].\n", pcx_name);
    return EXIT_REFUSED;
}

int run_program(int argc, char **argv) {
    reset_scan();
    reset_progress();

    if (argc < 2 || !argv[1]) {
        printf("You must specify a filename : TINVEX example.pcx\n\n");
        return EXIT_REFUSED;
    }
    const char *arg = argv[1];
    if (strlen(arg) > MAX_STEM) {
        printf("ERROR: Invalid filename.\n");
        return EXIT_REFUSED;
    }
    make_names(arg);
    if (!file_exists(pcx_name)) return refuse_not_found();
    const int32_t size = file_size(pcx_name);
    if (size >= 0 && size < 768) {
        to_upper(pcx_name);
        printf("ERROR: No colour table [%s].\n", pcx_name);
        return EXIT_REFUSED;
    }

    // Hooking the keyboard also begins the terminal session (the screen taken).
    hook_keyboard();
    DosStream *image = stream_open(pcx_name, STREAM_READ_BINARY);
    if (!image) {
        unhook_keyboard();
        return refuse_not_found();
    }
    // The size as opened: a file that changes under the run is not read whole.
    const int32_t opened_size = dos_file_size(image->handle);
    read_header(image);
    to_upper(pcx_name);
    to_upper_file_part(pal_name);

    setup_screen(pcx_name, pal_name, &pcx_header);
    scan_image(image);
    const bool table = read_palette(image);
    // A failed read is no end of the file: a palette from part of the data,
    // or from a table that is not all there, would be wrong.
    const bool read_whole = table && !image->failed && dos_file_size(image->handle) == opened_size;
    stream_close(image);

    sort_used();
    const bool saved = read_whole && write_palette_file(pal_name);
    show_result(used_colours.count, saved);
    wait_key();
    restore_console();
    // Unhooking ends it: the terminal is given back before anything is printed.
    unhook_keyboard();

    if (!read_whole) {
        printf("ERROR: Cannot read [%s].\n", pcx_name);
        return EXIT_REFUSED;
    }
    if (!saved) {
        printf("ERROR: Cannot write [%s].\n", pal_name);
        return EXIT_REFUSED;
    }
    return EXIT_DONE;
}
