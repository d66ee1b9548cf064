// What WebAssembly can do, for choices made above the platform with
// `if constexpr`. This folder is on the web build's include path.
#pragma once

// No block step: words are the whole fast scan here.
inline constexpr bool target_block_scan = false;

// Words of eight bytes as one little-endian integer: WebAssembly's memory
// is little-endian.
inline constexpr bool target_word_scan = true;
