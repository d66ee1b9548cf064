// What the host can do, for choices made above the platform with
// `if constexpr`. This folder is on the host build's include path; the DOS
// build has its own target_caps.h.
#pragma once

// The fast scan reads eight bytes as one little-endian word.
inline constexpr bool target_fast_scan = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
