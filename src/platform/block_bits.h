// The bit arithmetic of a 64-byte block that the vector block steps share
// (platform/host/block_scan.cpp, platform/web/block_scan_web.cpp): from
// the block's run marker flags, which bytes begin a run, which are a run's
// value and which are single pixels. doc/ARCHITECTURE.md ("One block,
// worked") tells it on eight bytes. Bit n of each word is byte n.
#pragma once
#include <stdint.h>

// Byte n holds bit n: spread over a vector, the bit of each byte's place.
inline constexpr uint64_t BYTE_BITS = 0x8040201008040201u;

struct BlockItems {
    uint64_t runs;    // bytes that begin a run
    uint64_t values;  // bytes that are a run's value
    uint64_t singles; // single pixels
};

// markers: the bytes of 0xC0 and above; carry: 1 when byte 0 is the value
// of a run whose marker ended the block before.
inline BlockItems block_items(uint64_t markers, uint64_t carry) {
    constexpr uint64_t ODD_BITS = 0xAAAAAAAAAAAAAAAAu;
    // Marker flags that can begin a run, shifted over their series: the
    // subtraction carries through each series, so its begins are those of
    // one parity, counted from where the series starts.
    const uint64_t can_begin = markers & ~carry;
    const uint64_t code = (((can_begin << 1) | ODD_BITS) - can_begin) ^ ODD_BITS;
    const uint64_t runs = code & markers;
    const uint64_t values = code ^ (markers | carry);
    return {runs, values, ~(markers | values)};
}

// The carry into the next block: its byte 0 is a run's value when this
// block's last byte begins a run.
inline uint64_t block_carry(const BlockItems &items) {
    return items.runs >> 63;
}
