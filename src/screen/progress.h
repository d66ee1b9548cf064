// The progress bar under the scale of the title window: 62 cells for a
// counter that goes from 0 to a total.
#pragma once
#include <stdint.h>

extern uint16_t cells_drawn;
// The smallest counter at which the bar gains a cell (INT32_MAX once it is
// full or there is nothing to count): below it a report changes nothing.
extern int32_t progress_next;

void reset_progress();
// Draws the cells the counter has reached; answers progress_next, so that
// a scan can call it as its report (the run connects them).
int32_t advance_progress(int32_t counter, int32_t total);
