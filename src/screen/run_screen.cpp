// Placeholder until the run screen lands.
#include "screen/run_screen.h"

void setup_screen(const char *, const PcxHeader *) {}
void draw_frame() {}
void draw_info_panel(const char *, const PcxHeader *) {}
void show_result(int, bool) {}
void restore_console() {}
