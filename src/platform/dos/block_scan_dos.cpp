// The fast scan's block step on DOS (platform/block_scan.h; the idea is in
// doc/ARCHITECTURE.md, "The scan"): the loop of scan_items.S over the read
// buffer, with its tables of handlers kept in step with the set of values.
#include <stdint.h>
#include <string.h>

#include "platform/block_scan.h"

extern "C" {
// scan_items.S's state, field by field, and its tables.
struct ScanItemsState {
    uint32_t next;       // offset of the next byte; on return where it stopped
    uint32_t limit;      // where the end mark goes first
    int32_t bias;        // counter - next
    int32_t stop_1;      // the stop - 1: the highest counter an item may leave
    uint8_t under;       // the byte the end mark covers
    uint8_t pad[3];      //
    uint32_t end;        // the end of the data: the mark goes no further
    uint32_t tables;     // the ScanItemTables the loop goes through
    int32_t line_bytes;  // the lines, for a new value in the padding
    int32_t line_pixels; // (line_bytes 0: no padding)
};
// Per byte, where a pixel or marker goes; per value byte of a run, whether
// it is known (0xC0 as a value goes to a handler of its own, which looks
// whether it is the mark and then goes where zero_value says).
struct ScanItemTables {
    uint16_t handlers[256];
    uint16_t values[256];
    uint16_t zero_value;
    uint16_t pad;
};
extern ScanItemsState scan_items_state;
extern ScanItemTables scan_item_tables[2];
void scan_items();
extern const char scan_item_next[], scan_item_single_run[], scan_item_run[], scan_item_zero_run[],
    scan_item_zero_value[], scan_item_new_value[], scan_item_new_pixel[];
}

namespace {

uint16_t handler(const char *label) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(label));
}

// Two sets of tables: one for the list, one where every value counts as
// known (the padding of lines, which is counted and never noted), so that
// going from a line's pixels to its padding and back rewrites nothing.
ScanItemTables &list_tables = scan_item_tables[0];
ScanItemTables &all_tables = scan_item_tables[1];

// The set list_tables stand for; tables_valid is false before the first call.
uint8_t tables_seen[32];
bool tables_valid;

void set_value(ScanItemTables &tables, int value, bool seen) {
    const uint16_t as_value = handler(seen ? scan_item_next : scan_item_new_value);
    if (value < 0xC0) tables.handlers[value] = handler(seen ? scan_item_next : scan_item_new_pixel);
    if (value == 0xC0)
        tables.zero_value = as_value;
    else
        tables.values[value] = as_value;
}

void set_all(ScanItemTables &tables, bool seen) {
    for (int value = 0xC2; value < 256; ++value)
        tables.handlers[value] = handler(scan_item_run);
    tables.handlers[0xC0] = handler(scan_item_zero_run);
    tables.handlers[0xC1] = handler(scan_item_single_run);
    tables.values[0xC0] = handler(scan_item_zero_value);
    for (int value = 0; value < 256; ++value)
        set_value(tables, value, seen);
}

// Answers the tables for the set. Only the words of the set that changed
// are looked at: a new value costs 32 entries, a call with nothing new
// eight compares.
ScanItemTables &tables_for(const uint8_t seen[32]) {
    if (!tables_valid) {
        set_all(list_tables, false);
        set_all(all_tables, true);
        memset(tables_seen, 0, sizeof tables_seen);
        tables_valid = true;
    }
    uint32_t all = ~uint32_t{0};
    for (int i = 0; i < 32; i += 4) {
        uint32_t word;
        memcpy(&word, seen + i, 4);
        all &= word;
    }
    if (all == ~uint32_t{0}) return all_tables;
    for (int i = 0; i < 32; i += 4) {
        uint32_t now, before;
        memcpy(&now, seen + i, 4);
        memcpy(&before, tables_seen + i, 4);
        if (now == before) continue;
        for (int bit = 0; bit < 32; ++bit)
            set_value(list_tables, i * 8 + bit, now >> bit & 1);
        memcpy(tables_seen + i, &now, 4);
    }
    return list_tables;
}

} // namespace

// A 386 is what the program runs on (its start-up refuses less).
bool block_scan_usable() {
    return true;
}

// The loop never leaves a run open: a marker whose value lies at the end
// goes back to the caller, who reads the whole item. An item with a new
// value that lies wholly in a line's padding is taken, so the caller needs
// no stop at the lines.
const uint8_t *scan_blocks(const uint8_t *next, const uint8_t *end, int64_t stop, int64_t *counter,
                           unsigned *open_run, const uint8_t seen[32], BlockLines lines) {
    // The mark goes first where a single pixel would bring the counter to
    // the stop, or at the end of the data (the buffer has a byte to spare).
    const int64_t room = stop - 1 - *counter;
    if (*open_run || room <= 0 || next >= end) return next;
    scan_items_state.tables = reinterpret_cast<uintptr_t>(&tables_for(seen));
    scan_items_state.next = reinterpret_cast<uintptr_t>(next);
    scan_items_state.limit = reinterpret_cast<uintptr_t>(end - next > room ? next + room : end);
    scan_items_state.end = reinterpret_cast<uintptr_t>(end);
    scan_items_state.bias = static_cast<int32_t>(*counter - scan_items_state.next);
    scan_items_state.stop_1 = static_cast<int32_t>(stop - 1);
    scan_items_state.line_bytes = lines.line_bytes;
    scan_items_state.line_pixels = lines.width;
    scan_items();
    *counter = scan_items_state.bias + static_cast<int32_t>(scan_items_state.next);
    return reinterpret_cast<const uint8_t *>(scan_items_state.next);
}
