// What the host can do, for choices made above the platform with
// `if constexpr`. This folder is on the host build's include path; the DOS
// build has its own target_caps.h.
#pragma once

// The block step (scan_blocks) is there; whether the processor can run it
// is asked at run time.
inline constexpr bool target_block_scan = true;

// Words of eight bytes, read as one little-endian integer, around and
// between the blocks.
inline constexpr bool target_word_scan = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Notes beside the program's output (platform/notes.h): the cause of a
// refusal and the way out, on standard error.
inline constexpr bool target_notes = true;
