// The fast scan's 64-byte step on the host (declared in platform/block_scan.h).
#pragma once

// Set to run the word-at-a-time scan on a machine that has the vector one
// (the tests compare both with the plain scan).
extern bool block_scan_off;
