// The fast scan reads the stream's buffer eight bytes at a time. A word
// starts at an item boundary; its run markers (the bytes 0xC0 and above
// that are not a run's value) are found from the top two bits of each byte
// and a table over the eight marker flags, which also gives the bytes that
// are values and the bytes the word's whole items cover. A word is taken in
// one step while nothing can happen inside it: no progress report is due,
// the total is not reached, and on padded lines it stays in the pixels of
// its line. Anything else goes through one item with all the rules, exactly
// as the plain scan does it.
#include "image/scan_fast.h"

#include <string.h>

#include "image/pcx_header.h"
#include "image/used_colours.h"
#include "screen/progress.h"
#include "target_caps.h"

namespace {

// The items of a word whose marker flags are the table's index.
struct WordItems {
    uint64_t run_mask;   // 0x3F in each run marker's byte: the run's length bits
    uint64_t value_mask; // 0xFF in each byte that is a pixel's value
    uint8_t run_bits;    // the run markers, one bit per byte
    uint8_t literals;    // single-pixel bytes
    uint8_t span;        // bytes of whole items: 8, or 7 when byte 7 is a run marker
};

struct WordTable {
    WordItems items[256];
};

constexpr WordTable make_word_table() {
    WordTable table{};
    for (int flags = 0; flags < 256; ++flags) {
        WordItems &items = table.items[flags];
        int at = 0;
        while (at < 8) {
            if ((flags >> at & 1) == 0) {
                items.value_mask |= uint64_t{0xFF} << (8 * at);
                ++items.literals;
                at += 1;
            } else if (at == 7) {
                break; // its value byte is in the next word
            } else {
                items.run_mask |= uint64_t{0x3F} << (8 * at);
                items.value_mask |= uint64_t{0xFF} << (8 * (at + 1));
                items.run_bits = static_cast<uint8_t>(items.run_bits | 1 << at);
                at += 2;
            }
        }
        items.span = static_cast<uint8_t>(at);
    }
    return table;
}

constexpr WordTable word_table = make_word_table();

constexpr uint64_t TOP_BITS = 0x8080808080808080u;
constexpr uint64_t EACH_BYTE = 0x0101010101010101u;
// Gathers bit 0 of each byte into the top byte, byte 0 into bit 56.
constexpr uint64_t GATHER = 0x0102040810204080u;

inline uint64_t load_word(const uint8_t *bytes) {
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

// Notes the values of a word's items in their order (one of them is new).
void note_word(const uint8_t *bytes, const WordItems &items) {
    for (int at = 0; at < items.span;) {
        if (items.run_bits >> at & 1) {
            note_colour(bytes[at + 1]);
            at += 2;
        } else {
            note_colour(bytes[at]);
            at += 1;
        }
    }
}

void scan_words(DosStream *stream) {
    const ScanGeometry geometry = scan_geometry(&pcx_header);
    const int32_t total = geometry.total;
    const int32_t line_bytes = geometry.line_bytes;
    scan_counters.total = total;
    note_colour(0);
    const uint8_t *seen = used_colours.seen;
    int32_t counter = scan_counters.counter;
    // Where the current line starts, so that a column is a subtraction.
    int32_t line_start = line_bytes ? counter - counter % line_bytes : 0;
    do {
        // Words while every item in them is plain: a word is taken only when
        // the counter after it stays below the next report, the total and
        // the padding of the line.
        int64_t stop = total < progress_next ? total : progress_next;
        if (line_bytes) {
            const int32_t column = counter - line_start;
            const int64_t pixels_end = column < geometry.width ? line_start + geometry.width : 0;
            if (pixels_end < stop) stop = pixels_end;
        }
        const uint8_t *next = stream->next;
        const uint8_t *const end = stream->end;
        while (end - next >= 8) {
            const uint64_t word = load_word(next);
            const uint64_t markers = word & word << 1 & TOP_BITS;
            const WordItems &items = word_table.items[(markers >> 7) * GATHER >> 56];
            const int32_t pixels =
                items.literals + static_cast<int32_t>((word & items.run_mask) * EACH_BYTE >> 56);
            if (int64_t{counter} + pixels >= stop) break;
            // Run markers become 0, which is always in the list.
            const uint64_t values = word & items.value_mask;
            if (!(seen[values & 0xFF] & seen[values >> 8 & 0xFF] & seen[values >> 16 & 0xFF] &
                  seen[values >> 24 & 0xFF] & seen[values >> 32 & 0xFF] &
                  seen[values >> 40 & 0xFF] & seen[values >> 48 & 0xFF] & seen[values >> 56]))
                note_word(next, items);
            counter += pixels;
            next += items.span;
        }
        stream->next = next;

        // One item with all the rules.
        const int byte = stream_getc(stream);
        if (byte < 0) break;
        int32_t length = 1;
        int value = byte;
        if (byte >= 0xC0) {
            length = byte - 0xC0;
            value = stream_getc(stream);
            if (value < 0) break; // a marker without its value byte registers nothing
        }
        const int32_t start = counter;
        if (length >= 1) counter += length - 1;
        const int32_t column = start - line_start;
        if (!line_bytes || column < geometry.width || column + length > line_bytes)
            note_colour(static_cast<int16_t>(value));
        scan_counters.counter = counter;
        report_progress(counter, total);
        if (length >= 1) counter += 1;
        while (line_bytes && counter - line_start >= line_bytes)
            line_start += line_bytes;
    } while (counter < total);
    scan_counters.counter = counter;
}

} // namespace

void scan_image_fast(DosStream *stream) {
    // A target without the fast scan carries neither its code nor its table.
    if constexpr (target_fast_scan)
        scan_words(stream);
    else
        scan_image_plain(stream);
}
