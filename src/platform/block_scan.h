// The fast scan's block step, which a target may give (its target_caps.h
// says whether it does). doc/ARCHITECTURE.md ("The scan") tells the idea.
#pragma once
#include <stdint.h>

// The image's lines as the scan counts them: line_bytes 0 when they are not
// padded, else the bytes a line covers, of which the first width are pixels.
struct BlockLines {
    int32_t line_bytes, width;
};

// Whether this machine can run scan_blocks.
bool block_scan_usable();
// Takes items from next on while they lie before end, the counter after
// each stays below stop and every value is in seen (bit v & 7 of byte
// v >> 3). An item that lies wholly in the padding of a line notes nothing,
// so a step may take it whatever its value (the DOS step does; the others
// stop at it as at any new value). Answers where it stopped. The host's
// step goes in whole 64-byte blocks: a run whose marker is a block's last
// byte is counted in that block, and *open_run is 1 while the byte at next
// is such a run's value (on entry and on return). The DOS step goes item by
// item and leaves no run open.
const uint8_t *scan_blocks(const uint8_t *next, const uint8_t *end, int64_t stop, int64_t *counter,
                           unsigned *open_run, const uint8_t seen[32], BlockLines lines);
