#include "screen/run_screen.h"

#include "platform/console.h"
#include "platform/video.h"
#include "screen/cells.h"
#include "screen/windows.h"

void setup_screen(const char *pcx_name, const char *pal_name, const HeaderValues *header) {
    video_take_screen();
    detect_video();
    console_cursor_shape(CURSOR_NONE);
    console_clear();
    draw_frame(pal_name);
    draw_window(7, 6, 72, 21, "TINVEX");
    draw_info_panel(pcx_name, header);
}

void draw_frame(const char *pal_name) {
    print_at(1, 1, 15, 1, "%s", repeat_char(80, ' '));
    print_at(3, 1, 14, 1, "Finds the palette entries a 256-colour PCX image really uses");
    for (int row = 2; row <= 24; ++row)
        print_at(1, row, 7, 0, "%s", repeat_char(80, 0xC5));
    print_at(1, 25, 15, 1, "%s", repeat_char(80, ' '));
    print_at(3, 25, 14, 1, "TINVEX %c Palette Optimizer for NEOPAINT (Create a %s)", 0xF0,
             pal_name);
}

void draw_info_panel(const char *pcx_name, const HeaderValues *header) {
    print_at(10, 10, 15, 3, "PCX Informations for %s", pcx_name);
    print_at(10, 12, 1, 3, "Version");
    print_at(10, 13, 1, 3, "Encoding");
    print_at(10, 14, 1, 3, "Resolution");
    print_at(10, 15, 1, 3, "Color");
    print_at(22, 12, 0, 3, "%d", header->version);
    print_at(22, 13, 0, 3, "%d", header->encoding);
    print_at(22, 14, 0, 3, "%dx%d", header->width, header->height);
    print_at(22, 15, 0, 3, "%d", header->planes);
    print_at(8, 17, 9, 3, "%s", repeat_char(64, 0xDC));
    const char *dots = repeat_char(28, 0xFA);
    print_at(9, 19, 0, 3, "0%s50%s100", dots, dots);
}

int optimized_percent(int count) {
    // In 16-bit arithmetic, the division truncating.
    const int16_t used_hundreds = static_cast<int16_t>(count * 100);
    return 100 - used_hundreds / 256;
}

void show_result(int count, bool saved) {
    draw_box(25, 9, 55, 14);
    print_at(27, 11, 15, 7, "%d/256 used, %d%c optimized", count - 1, optimized_percent(count),
             '%');
    if (saved)
        print_at(27, 13, 14, 7, "Done, Press a key!");
    else
        print_at(27, 13, 12, 7, "Not saved, Press a key!");
}

void restore_console() {
    console_set_foreground(15);
    console_set_background(0);
    console_clear();
    console_cursor_shape(CURSOR_NORMAL);
    video_give_back_screen();
}
