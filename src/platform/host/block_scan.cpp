// The fast scan's 64-byte block step with AVX2, where the processor has it
// (doc/ARCHITECTURE.md, "One block, worked", is this loop on eight bytes).
// A block is two 32-byte vectors: marker flags from a compare, runs and
// values by carry arithmetic, pixels by a popcount and a sum of absolute
// differences, and the look-up of every value in the set by byte shuffles.
#include "platform/block_bits.h"
#include "platform/block_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// 0xFF in byte n where bit n of bits is set.
__attribute__((target("avx2"))) inline __m256i byte_mask(uint32_t bits) {
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                             2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(static_cast<int64_t>(BYTE_BITS));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// Bit n set where byte n is 0xC0 or above.
__attribute__((target("avx2"))) inline uint32_t marker_bits(__m256i bytes) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0xC0));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, top), top)));
}

// Bit n set where byte n is not in the set: the set's byte v >> 3 (from the
// low or the high half by the byte's top bit), bit v & 7.
__attribute__((target("avx2"))) inline uint32_t missing_bits(__m256i bytes, __m256i low_half,
                                                             __m256i high_half) {
    const __m256i row = _mm256_and_si256(_mm256_srli_epi16(bytes, 3), _mm256_set1_epi8(0x0F));
    const __m256i set = _mm256_blendv_epi8(_mm256_shuffle_epi8(low_half, row),
                                           _mm256_shuffle_epi8(high_half, row), bytes);
    const __m256i bit = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(BYTE_BITS)),
                                            _mm256_and_si256(bytes, _mm256_set1_epi8(7)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(set, bit), _mm256_setzero_si256())));
}

__attribute__((target("avx2,popcnt"))) const uint8_t *
scan_blocks_avx2(const uint8_t *next, const uint8_t *end, int64_t stop, int64_t *counter_io,
                 unsigned *open_run, const uint8_t seen[32]) {
    const __m256i low_half =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(seen)));
    const __m256i high_half =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(seen + 16)));
    const __m256i length_bits = _mm256_set1_epi8(0x3F);
    int64_t counter = *counter_io;
    uint64_t carry = *open_run;
    while (end - next >= 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(next));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(next + 32));
        const uint64_t markers = marker_bits(first) | uint64_t{marker_bits(second)} << 32;
        const BlockItems items = block_items(markers, carry);
        const uint64_t runs = items.runs;
        const __m256i lengths = _mm256_add_epi8(
            _mm256_and_si256(_mm256_and_si256(first, byte_mask(static_cast<uint32_t>(runs))),
                             length_bits),
            _mm256_and_si256(_mm256_and_si256(second, byte_mask(static_cast<uint32_t>(runs >> 32))),
                             length_bits));
        const __m256i sums = _mm256_sad_epu8(lengths, _mm256_setzero_si256());
        const __m128i halves =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        const int64_t pixels = _mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1) +
                               _mm_popcnt_u64(items.singles);
        if (counter + pixels >= stop) break;
        const uint64_t missing = missing_bits(first, low_half, high_half) |
                                 uint64_t{missing_bits(second, low_half, high_half)} << 32;
        if (missing & ~runs) break; // a new value: the word scan notes it in its place
        counter += pixels;
        carry = block_carry(items);
        next += 64;
    }
    *counter_io = counter;
    *open_run = static_cast<unsigned>(carry);
    return next;
}

} // namespace

// The processor's features are read once by libgcc before main; asking is
// a load and a test.
bool block_scan_usable() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

const uint8_t *scan_blocks(const uint8_t *next, const uint8_t *end, int64_t stop, int64_t *counter,
                           unsigned *open_run, const uint8_t seen[32], BlockLines) {
    return scan_blocks_avx2(next, end, stop, counter, open_run, seen);
}

#else

bool block_scan_usable() {
    return false;
}

const uint8_t *scan_blocks(const uint8_t *next, const uint8_t *, int64_t, int64_t *, unsigned *,
                           const uint8_t *, BlockLines) {
    return next;
}

#endif
