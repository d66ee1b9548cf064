// The screen of a run: frame, title window, header panel, result box.
#pragma once
#include <stdint.h>

#include "image/pcx_header.h"

void setup_screen(const char *pcx_name, const PcxHeader *header);
void draw_frame();
void draw_info_panel(const char *pcx_name, const PcxHeader *header);
// saved is false when the palette file could not be written.
void show_result(int count, bool saved);
void restore_console();
