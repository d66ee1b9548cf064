// The scan, plain and fast. doc/ARCHITECTURE.md ("The scan") explains the
// item rule, the words and blocks of the fast scan and why both scans give
// the same result; the comments here say what each piece does.
#include "image/scan.h"

#include <string.h>

#include "platform/block_scan.h"
#include "target_caps.h"

ScanCounters scan_counters;
UsedColours used_colours;
ScanProgress scan_progress;

void reset_scan() {
    memset(&used_colours, 0, sizeof used_colours);
    scan_counters.total = 0;
    scan_counters.counter = 0;
    scan_progress.next_report = 0;
}

void set_scan_report(ScanReport report) {
    scan_progress.report = report;
}

ScanGeometry scan_geometry(const PcxHeader *header) {
    const int32_t width = pcx_width(header);
    const int32_t height = pcx_height(header);
    ScanGeometry geometry = {width * height, 0, width};
    // Padded lines: the scan covers whole lines and skips their padding.
    if (width >= 1 && height >= 1 && header->bytes_per_line > width) {
        geometry.line_bytes = header->bytes_per_line;
        geometry.total = geometry.line_bytes * height;
    }
    return geometry;
}

namespace {

// Adds a value to the list if it is not there yet.
void note_colour(int16_t value) {
    if (used_colours.seen[value & 0xFF]) return;
    used_colours.seen[value & 0xFF] = 1;
    used_colours.values[used_colours.count++] = value;
}

// Calls the report once the counter has reached its count.
inline void report(int32_t counter, int32_t total) {
    if (counter < scan_progress.next_report) return;
    scan_progress.next_report =
        scan_progress.report ? scan_progress.report(counter, total) : INT32_MAX;
}

} // namespace

void scan_image_plain(DosStream *stream) {
    const ScanGeometry geometry = scan_geometry(&pcx_header);
    scan_counters.total = geometry.total;
    note_colour(0);
    do {
        int32_t length;
        int value;
        if (!read_item(stream, &length, &value)) break;
        const int32_t start = scan_counters.counter;
        if (length >= 1) scan_counters.counter += length - 1;
        bool padding = false;
        if (geometry.line_bytes) {
            const int32_t column = start % geometry.line_bytes;
            padding = column >= geometry.width && column + length <= geometry.line_bytes;
        }
        if (!padding) note_colour(static_cast<int16_t>(value));
        report(scan_counters.counter, scan_counters.total);
        if (length >= 1) scan_counters.counter += 1;
    } while (scan_counters.counter < scan_counters.total);
}

namespace {

// ---- Words: eight bytes as one little-endian word ----

// The items of a word, by its marker flags (bits 0 to 7) and whether its
// byte 0 is the value of a run that the word before began (bit 8).
struct WordTable {
    uint64_t run_mask[512];   // 0x3F in each run marker's byte: the run's length bits
    uint64_t literals[512];   // 0x01 in each single-pixel byte
    uint64_t value_mask[512]; // 0xFF in each byte that is a pixel's value
    uint8_t run_bits[512];    // the run markers, one bit per byte
    uint16_t carry[512];      // 256 when byte 7 begins a run: the next word's bit 8
    // By marker flags alone: bit 8 where the word hands its own bit 8 on
    // (eight markers), bit 24 where byte 7 begins a run whatever came before.
    uint32_t carry_rule[256];
};

constexpr WordTable make_word_table() {
    WordTable table{};
    for (int index = 0; index < 512; ++index) {
        int at = 0;
        if (index >> 8) {
            table.value_mask[index] = 0xFF;
            at = 1;
        }
        while (at < 8) {
            if ((index >> at & 1) == 0) {
                table.value_mask[index] |= uint64_t{0xFF} << (8 * at);
                table.literals[index] |= uint64_t{1} << (8 * at);
                at += 1;
                continue;
            }
            table.run_mask[index] |= uint64_t{0x3F} << (8 * at);
            table.run_bits[index] = static_cast<uint8_t>(table.run_bits[index] | 1 << at);
            if (at == 7)
                table.carry[index] = 256;
            else
                table.value_mask[index] |= uint64_t{0xFF} << (8 * (at + 1));
            at += 2;
        }
    }
    for (int flags = 0; flags < 256; ++flags) {
        const uint32_t without = table.carry[flags], with = table.carry[256 | flags];
        table.carry_rule[flags] = (with & ~without) | (with & without) << 16;
    }
    return table;
}

constexpr WordTable word_table = make_word_table();

constexpr uint64_t TOP_BITS = 0x8080808080808080u;
constexpr uint64_t EACH_BYTE = 0x0101010101010101u;
// Gathers bit 7 of each byte into the top byte: byte 0's into bit 56.
constexpr uint64_t GATHER = 0x0002040810204081u;

// seen_pair[a | b << 8] != 0 when both a and b are in the list.
uint8_t seen_pair[65536];

// The list as 256 bits (bit v & 7 of byte v >> 3), for the block step.
uint8_t seen_bits[32];
// Every value: in the padding nothing is new.
constexpr uint8_t all_bits[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void note_pairs(int value) {
    seen_bits[value >> 3] = static_cast<uint8_t>(seen_bits[value >> 3] | 1 << (value & 7));
    if constexpr (!target_word_scan) return;
    for (int other = 0; other < 256; ++other)
        if (used_colours.seen[other])
            seen_pair[value | other << 8] = seen_pair[other | value << 8] = 1;
}

void note(int value) {
    const int16_t before = used_colours.count;
    note_colour(static_cast<int16_t>(value));
    if (used_colours.count != before) note_pairs(value);
}

// The most pixels one word can count: four runs of 63.
constexpr int64_t WORD_PIXELS_MAX = 4 * 63;

// The marker flags of a word: bit n for byte n of 0xC0 or above.
inline unsigned flags_of(uint64_t word) {
    return static_cast<unsigned>((word & word << 1 & TOP_BITS) * GATHER >> 56);
}

// Whether all eight bytes are in the list (run markers are 0 by now).
inline uint8_t seen_word(uint64_t values) {
    return seen_pair[values & 0xFFFF] & seen_pair[values >> 16 & 0xFFFF] &
           seen_pair[values >> 32 & 0xFFFF] & seen_pair[values >> 48];
}

// Bit 8 for the word after one with these marker flags.
inline unsigned next_carry(unsigned carry, unsigned flags) {
    const uint32_t rule = word_table.carry_rule[flags];
    return (carry & rule) | rule >> 16;
}

inline uint64_t load_word(const uint8_t *bytes) {
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

// Notes the values of a word in the order of their items.
void note_word(const uint8_t *bytes, unsigned index) {
    const unsigned run_bits = word_table.run_bits[index];
    int at = 0;
    if (index >> 8) {
        note(bytes[0]);
        at = 1;
    }
    for (; at < 8; ++at) {
        if (run_bits >> at & 1) {
            if (at == 7) break;
            ++at;
        }
        note(bytes[at]);
    }
}

// One word of four: its table index; adds its pixels per byte to lengths
// and clears all_seen when one of its values is new.
inline unsigned take_word(const uint8_t *at, unsigned &carry, uint64_t &lengths,
                          uint8_t &all_seen) {
    const uint64_t word = load_word(at);
    const unsigned flags = flags_of(word);
    const unsigned index = carry | flags;
    lengths += (word & word_table.run_mask[index]) | word_table.literals[index];
    all_seen &= seen_word(word & word_table.value_mask[index]);
    carry = next_carry(carry, flags);
    return index;
}

// Takes words from next on while a word fits before limit and the counter
// after it stays below stop; answers false when it stopped for the stop.
// In the padding (noting false) values are only counted.
template <bool noting>
inline bool take_words(const uint8_t *&next, const uint8_t *limit, int64_t stop, int64_t &counter,
                       unsigned &carry) {
    // Four words at a time while even four words of the longest runs stay
    // below the stop.
    while (limit - next >= 32 && counter + 4 * WORD_PIXELS_MAX < stop) {
        uint64_t lengths = 0; // per byte, at most 4 x 63
        uint8_t all_seen = 1;
        const unsigned index0 = take_word(next, carry, lengths, all_seen);
        const unsigned index1 = take_word(next + 8, carry, lengths, all_seen);
        const unsigned index2 = take_word(next + 16, carry, lengths, all_seen);
        const unsigned index3 = take_word(next + 24, carry, lengths, all_seen);
        if (noting && !all_seen) {
            note_word(next, index0);
            note_word(next + 8, index1);
            note_word(next + 16, index2);
            note_word(next + 24, index3);
        }
        const uint64_t pairs =
            (lengths & 0x00FF00FF00FF00FFu) + (lengths >> 8 & 0x00FF00FF00FF00FFu);
        counter += static_cast<int64_t>(pairs * 0x0001000100010001u >> 48);
        next += 32;
    }
    // Then one word at a time up to the stop itself.
    while (limit - next >= 8) {
        const uint64_t word = load_word(next);
        const unsigned flags = flags_of(word);
        const unsigned index = carry | flags;
        const int64_t after = counter + static_cast<int64_t>(((word & word_table.run_mask[index]) |
                                                              word_table.literals[index]) *
                                                                 EACH_BYTE >>
                                                             56);
        if (after >= stop) return false;
        if (noting && !seen_word(word & word_table.value_mask[index])) note_word(next, index);
        counter = after;
        next += 8;
        carry = next_carry(carry, flags);
    }
    return true;
}

// ---- The fast scan's one loop ----

// Steps up to the stop: the platform's block step where it has one, and
// words for the block it left (a new value in it) or for everything.
// Answers where the steps ended; the counter is the one after them, and
// no run is left open.
const uint8_t *take_steps(const uint8_t *next, const uint8_t *end, int64_t stop, int64_t &counter,
                          bool blocks, bool padding, BlockLines lines) {
    unsigned carry = 0;
    for (;;) {
        if constexpr (target_block_scan) {
            if (blocks) {
                unsigned open_run = carry >> 8;
                next = scan_blocks(next, end, stop, &counter, &open_run,
                                   padding ? all_bits : seen_bits, lines);
                carry = open_run << 8;
            }
        }
        if constexpr (!target_word_scan) break; // the block step took all it could
        const uint8_t *const limit = blocks && end - next > 64 ? next + 64 : end;
        const bool more = padding ? take_words<false>(next, limit, stop, counter, carry)
                                  : take_words<true>(next, limit, stop, counter, carry);
        if (!more || limit == end) break;
    }
    if (carry) { // the last word's run ends in the next: give it back
        --next;
        counter -= *next & 0x3F;
    }
    return next;
}

} // namespace

// Steps that note values (words) are kept out of the padding: they stop
// where a line's pixels end and take its padding as all known. Steps that
// note nothing need no stop there, since a known value is the same in the
// padding and out of it: they go on over line ends, and the item with a
// new value comes to the rule, which looks at its column.
constexpr bool steps_note = target_word_scan;

void scan_image_fast(DosStream *stream) {
    const ScanGeometry geometry = scan_geometry(&pcx_header);
    const int32_t total = geometry.total;
    const int32_t line_bytes = geometry.line_bytes;
    const BlockLines lines = {line_bytes, geometry.width};
    scan_counters.total = total;
    note_colour(0);
    if constexpr (target_word_scan) memset(seen_pair, 0, sizeof seen_pair);
    memset(seen_bits, 0, sizeof seen_bits);
    for (int i = 0; i < used_colours.count; ++i)
        note_pairs(used_colours.values[i] & 0xFF);
    bool blocks = false;
    if constexpr (target_block_scan) blocks = block_scan_usable();
    int32_t counter = scan_counters.counter;
    // Where the current line starts, so that a column is a subtraction.
    int32_t line_start = line_bytes ? counter - counter % line_bytes : 0;
    do {
        // The stop: the next report, the total, and for steps that note,
        // the end of the line's pixels or of its padding, whichever comes
        // first.
        const int32_t next_report = scan_progress.next_report;
        int64_t stop = total < next_report ? total : next_report;
        bool padding = false;
        if (line_bytes && steps_note) {
            padding = counter - line_start >= geometry.width;
            const int64_t part_end = int64_t{line_start} + (padding ? line_bytes : geometry.width);
            if (part_end < stop) stop = part_end;
        }
        int64_t stepped = counter;
        stream->next = take_steps(stream->next, stream->end, stop, stepped, blocks, padding, lines);
        counter = static_cast<int32_t>(stepped);
        if (line_bytes && !steps_note) line_start = counter - counter % line_bytes;

        // The item that reaches the stop, with every rule.
        int32_t length;
        int value;
        if (!read_item(stream, &length, &value)) break;
        const int32_t start = counter;
        if (length >= 1) counter += length - 1;
        const int32_t column = start - line_start;
        if (!line_bytes || column < geometry.width || column + length > line_bytes) note(value);
        scan_counters.counter = counter;
        report(counter, total);
        if (length >= 1) counter += 1;
        while (line_bytes && counter - line_start >= line_bytes)
            line_start += line_bytes;
    } while (counter < total);
    scan_counters.counter = counter;
}

void scan_image(DosStream *stream) {
    if constexpr (target_block_scan || target_word_scan)
        scan_image_fast(stream);
    else
        scan_image_plain(stream);
}
