// What WebAssembly can do, for choices made above the platform with
// `if constexpr`. This folder is on the web build's include path.
#pragma once

// The fast scan reads eight bytes as one little-endian word; WebAssembly's
// memory is little-endian.
inline constexpr bool target_fast_scan = true;

// The block step in 128-bit vectors (platform/web/block_scan_web.cpp).
inline constexpr bool target_block_scan = true;

// Words of eight bytes around and between the blocks.
inline constexpr bool target_word_scan = true;
