// What the DOS target can do, for choices made above the platform with
// `if constexpr`. This folder is on the DOS build's include path; the host
// build has its own target_caps.h.
#pragma once

// A 16-bit machine gains nothing from eight-byte words: the plain scan runs.
inline constexpr bool target_fast_scan = false;

// No vector step either.
inline constexpr bool target_block_scan = false;
