// The screen of a run: frame, title window, header panel, result box.
#pragma once
#include <stdint.h>

// The header's values as the panel shows them, the width and the height
// as sums in 16 bits give them (0xFFFF + 1 is 0).
struct HeaderValues {
    int version;
    int encoding;
    int width;
    int height;
    int planes;
};

void setup_screen(const char *pcx_name, const char *pal_name, const HeaderValues *header);
// The bars, the crosshatch and the status line that names the palette file.
void draw_frame(const char *pal_name);
void draw_info_panel(const char *pcx_name, const HeaderValues *header);
// saved is false when the palette file could not be written.
void show_result(int count, bool saved);
// The share of the 256 entries that count used entries leave out, in
// percent, as the result box says it.
int optimized_percent(int count);
void restore_console();
