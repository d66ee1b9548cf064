// The 128-byte PCX header as read from the start of the file.
#pragma once
#include <stdint.h>

#include "platform/files.h"

struct PcxHeader {
    uint8_t raw[128]; // the bytes as read; missing bytes stay 0
    int8_t version;
    int8_t encoding;
    int16_t xmax;
    int16_t ymax;
    int8_t nplanes;
    uint16_t bytes_per_line;
};

extern PcxHeader pcx_header;

// Reads the header from the stream's start. A short file leaves the missing
// bytes 0; nothing is checked.
void read_header(DosStream *stream);

// Decodes the fields from raw (the fuzzer and tests feed raw bytes).
void decode_header(PcxHeader *header);

// Width and height are summed in 16 bits, so 32767 + 1 wraps to -32768
// and 0xFFFF + 1 is 0: the scan and the screen both take them so.
inline int16_t pcx_width(const PcxHeader *header) {
    return static_cast<int16_t>(header->xmax + 1);
}
inline int16_t pcx_height(const PcxHeader *header) {
    return static_cast<int16_t>(header->ymax + 1);
}
