// What WebAssembly can do, for choices made above the platform with
// `if constexpr`. This folder is on the web build's include path.
#pragma once

// The block step (scan_blocks) in 128-bit vectors, which every current
// browser runs (platform/web/block_scan_web.cpp).
inline constexpr bool target_block_scan = true;

// Words of eight bytes as one little-endian integer, around and between the
// blocks: WebAssembly's memory is little-endian.
inline constexpr bool target_word_scan = true;

// No notes (platform/notes.h): the page says what it found in its own
// words, beside the screen.
inline constexpr bool target_notes = false;
