#include "screen/progress.h"

#include "screen/cells.h"

uint16_t cells_drawn;
int32_t progress_next;

void reset_progress() {
    cells_drawn = 0;
    progress_next = 0;
}

namespace {

const int bar_cells = 62;

// Up to this many pixels the products fit in 32 bits: one division on a 386,
// where a 64-bit one is a loop of the DOS build's helper. The 64-bit
// product keeps images above 34,087,042 pixels within the bar.
const int32_t narrow_pixels = 34000000;

int32_t cells_for(int32_t counter, int32_t total) {
    if (counter <= narrow_pixels && total <= narrow_pixels) return 63 * counter / total;
    return static_cast<int32_t>(int64_t{63} * counter / total);
}

// Smallest counter whose report shows `cells` cells (0 to 62).
int32_t counter_for(int32_t cells, int32_t total) {
    if (total <= narrow_pixels) return (cells * total + 62) / 63;
    return static_cast<int32_t>((int64_t{cells} * total + 62) / 63);
}

} // namespace

int32_t advance_progress(int32_t counter, int32_t total) {
    if (total <= 0) {
        progress_next = INT32_MAX; // nothing to divide by: the bar stays empty
        return progress_next;
    }
    int32_t cells = cells_for(counter, total);
    if (cells != cells_drawn) {
        if (cells > bar_cells) cells = bar_cells;
        while (cells_drawn < cells) {
            print_at(cells_drawn + 9, 20, 12, 0, "%c", 0xDB);
            ++cells_drawn;
        }
        cells_drawn = static_cast<uint16_t>(cells);
    }
    progress_next = cells_drawn >= bar_cells ? INT32_MAX : counter_for(cells_drawn + 1, total);
    return progress_next;
}
