// The 64-bit division helpers that GCC calls on a 32-bit target. Only
// shifts, compares and subtractions here, so nothing calls back into them.
#include <stdint.h>

namespace {

uint64_t divide_unsigned(uint64_t n, uint64_t d, uint64_t *remainder) {
    if (d == 0) {
        // As the processor would, but without a fault: nothing sensible to answer.
        *remainder = n;
        return ~uint64_t{0};
    }
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | ((n >> bit) & 1);
        if (rest >= d) {
            rest -= d;
            quotient |= uint64_t{1} << bit;
        }
    }
    *remainder = rest;
    return quotient;
}

uint64_t magnitude(int64_t v) {
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

} // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t rest;
    return divide_unsigned(n, d, &rest);
}

// GCC calls this one where a quotient and its remainder are both needed.
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t *remainder) {
    uint64_t rest;
    const uint64_t q = divide_unsigned(n, d, &rest);
    if (remainder) *remainder = rest;
    return q;
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t rest;
    divide_unsigned(n, d, &rest);
    return rest;
}

// Truncating, as C++ division is; the remainder takes the dividend's sign.
int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t rest;
    const uint64_t q = divide_unsigned(magnitude(n), magnitude(d), &rest);
    return static_cast<int64_t>((n < 0) != (d < 0) ? uint64_t{0} - q : q);
}

int64_t __divmoddi4(int64_t n, int64_t d, int64_t *remainder) {
    uint64_t rest;
    const uint64_t q = divide_unsigned(magnitude(n), magnitude(d), &rest);
    if (remainder) *remainder = static_cast<int64_t>(n < 0 ? uint64_t{0} - rest : rest);
    return static_cast<int64_t>((n < 0) != (d < 0) ? uint64_t{0} - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t rest;
    divide_unsigned(magnitude(n), magnitude(d), &rest);
    return static_cast<int64_t>(n < 0 ? uint64_t{0} - rest : rest);
}
}
