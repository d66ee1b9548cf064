#include "image/pcx_header.h"

#include <string.h>

PcxHeader pcx_header;

namespace {

int16_t word_at(const uint8_t *raw, int offset) {
    return static_cast<int16_t>(raw[offset] | raw[offset + 1] << 8);
}

} // namespace

void decode_header(PcxHeader *header) {
    const uint8_t *raw = header->raw;
    header->version = static_cast<int8_t>(raw[1]);
    header->encoding = static_cast<int8_t>(raw[2]);
    header->xmax = word_at(raw, 8);
    header->ymax = word_at(raw, 10);
    header->nplanes = static_cast<int8_t>(raw[65]);
    header->bytes_per_line = static_cast<uint16_t>(word_at(raw, 66));
}

void read_header(DosStream *stream) {
    memset(&pcx_header, 0, sizeof pcx_header);
    stream_read(stream, pcx_header.raw, sizeof pcx_header.raw);
    decode_header(&pcx_header);
}
