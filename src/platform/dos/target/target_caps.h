// What the DOS target can do, for choices made above the platform with
// `if constexpr`. This folder is on the DOS build's include path; the host
// build has its own target_caps.h.
#pragma once

// The block step is the platform's own (scan_items.S): it takes every item
// it can, one at a time, so nothing is left for words.
inline constexpr bool target_block_scan = true;

// A 16-bit machine gains nothing from eight-byte words, and their tables
// would not fit in the program's one segment.
inline constexpr bool target_word_scan = false;

// No notes (platform/notes.h): the DOS program prints its one message, as
// DOS programs of its day did, and carries nothing more.
inline constexpr bool target_notes = false;
