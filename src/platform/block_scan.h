// The fast scan's block step, which a target may give (its target_caps.h
// says whether it does). doc/ARCHITECTURE.md ("The scan") tells the idea.
#pragma once
#include <stdint.h>

// Whether this machine can run scan_blocks.
bool block_scan_usable();
// Takes items from next on while they lie before end, the counter after
// each stays below stop and every value is in seen (bit v & 7 of byte
// v >> 3). Answers where it stopped. The host's step goes in whole 64-byte
// blocks: a run whose marker is a block's last byte is counted in that
// block, and *open_run is 1 while the byte at next is such a run's value (on
// entry and on return). The DOS step goes item by item and leaves no run
// open.
const uint8_t *scan_blocks(const uint8_t *next, const uint8_t *end, int64_t stop, int64_t *counter,
                           unsigned *open_run, const uint8_t seen[32]);
