// The fast scan's 64-byte step in WebAssembly's 128-bit vectors, the same
// step as the host's: a block is four 16-byte vectors; the run markers'
// flags come from one compare each, which bytes begin a run and which are a
// run's value from the marker flags by carry arithmetic (a series of marker
// bytes alternates begin, value, begin...), the pixels from a popcount of
// the single pixels and a sum of the run lengths, and whether every value
// is in the list from a bit-set look-up with byte swizzles.
#include <wasm_simd128.h>

#include "platform/block_bits.h"
#include "platform/block_scan.h"

namespace {

// 0xFF in byte n where bit n of bits is set.
inline v128_t byte_mask(uint32_t bits) {
    const v128_t spread =
        wasm_i8x16_swizzle(wasm_i16x8_splat(static_cast<int16_t>(bits & 0xFFFF)),
                           wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const v128_t bit = wasm_i64x2_splat(static_cast<int64_t>(BYTE_BITS));
    return wasm_i8x16_eq(wasm_v128_and(spread, bit), bit);
}

// Bit n set where byte n is 0xC0 or above.
inline uint64_t marker_bits(v128_t bytes) {
    const v128_t top = wasm_i8x16_splat(static_cast<int8_t>(0xC0));
    return wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_and(bytes, top), top));
}

// Bit n set where byte n is not in the set: the set's byte v >> 3 (from the
// low or the high half by the byte's top bit), bit v & 7.
inline uint64_t missing_bits(v128_t bytes, v128_t low_half, v128_t high_half) {
    const v128_t row = wasm_v128_and(wasm_u8x16_shr(bytes, 3), wasm_i8x16_splat(0x0F));
    const v128_t set =
        wasm_v128_bitselect(wasm_i8x16_swizzle(high_half, row), wasm_i8x16_swizzle(low_half, row),
                            wasm_i8x16_shr(bytes, 7));
    const v128_t bit = wasm_i8x16_swizzle(wasm_i64x2_splat(static_cast<int64_t>(BYTE_BITS)),
                                          wasm_v128_and(bytes, wasm_i8x16_splat(7)));
    return wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_and(set, bit), wasm_i8x16_splat(0)));
}

// The length bits of the bytes that begin a run.
inline v128_t run_lengths(v128_t bytes, uint64_t runs) {
    return wasm_v128_and(wasm_v128_and(bytes, byte_mask(static_cast<uint32_t>(runs))),
                         wasm_i8x16_splat(0x3F));
}

} // namespace

bool block_scan_usable() {
    return true;
}

const uint8_t *scan_blocks(const uint8_t *next, const uint8_t *end, int64_t stop,
                           int64_t *counter_io, unsigned *open_run, const uint8_t seen[32],
                           BlockLines) {
    const v128_t low_half = wasm_v128_load(seen);
    const v128_t high_half = wasm_v128_load(seen + 16);
    int64_t counter = *counter_io;
    uint64_t carry = *open_run;
    while (end - next >= 64) {
        const v128_t part[4] = {wasm_v128_load(next), wasm_v128_load(next + 16),
                                wasm_v128_load(next + 32), wasm_v128_load(next + 48)};
        const uint64_t markers = marker_bits(part[0]) | marker_bits(part[1]) << 16 |
                                 marker_bits(part[2]) << 32 | marker_bits(part[3]) << 48;
        const BlockItems items = block_items(markers, carry);
        const uint64_t runs = items.runs;
        // Four lengths of at most 63 fit a byte.
        const v128_t lengths = wasm_i8x16_add(
            wasm_i8x16_add(run_lengths(part[0], runs), run_lengths(part[1], runs >> 16)),
            wasm_i8x16_add(run_lengths(part[2], runs >> 32), run_lengths(part[3], runs >> 48)));
        const v128_t sums =
            wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(lengths));
        const int64_t pixels = static_cast<int64_t>(wasm_i32x4_extract_lane(sums, 0)) +
                               wasm_i32x4_extract_lane(sums, 1) + wasm_i32x4_extract_lane(sums, 2) +
                               wasm_i32x4_extract_lane(sums, 3) +
                               __builtin_popcountll(items.singles);
        if (counter + pixels >= stop) break;
        const uint64_t missing = missing_bits(part[0], low_half, high_half) |
                                 missing_bits(part[1], low_half, high_half) << 16 |
                                 missing_bits(part[2], low_half, high_half) << 32 |
                                 missing_bits(part[3], low_half, high_half) << 48;
        if (missing & ~runs) break; // a new value: the word scan notes it in its place
        counter += pixels;
        carry = block_carry(items);
        next += 64;
    }
    *counter_io = counter;
    *open_run = static_cast<unsigned>(carry);
    return next;
}
