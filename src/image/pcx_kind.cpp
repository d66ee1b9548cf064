/*
 * Tells what an image file is from its opening bytes and turns that into a one-line notice.
 * pcx_notice asks what_it_is for a cause, which first has picture_kind match signatures and then,
 * for a PCX alone, weighs bits, planes and the marker before the table; a null cause means there
 * is nothing to report. picture_indexed answers a separate question about a kind already found. No
 * state is kept between calls.
 */
#include "image/pcx_kind.h"

#include <stdio.h>
#include <string.h>

#include "image/colour_table.h"

namespace {

enum { HEADER_SIZE = 128, MANUFACTURER = 0x0A, BITS_AT = 3, PLANES_AT = 65 };

bool begins_with(const uint8_t *start, size_t size, const char *signature, size_t length,
                 size_t at = 0) {
    // The size test comes first, so memcmp never reads past the bytes given.
    return size >= at + length && memcmp(start + at, signature, length) == 0;
}

// The cause, from the first rule that applies; nullptr for a 256-colour PCX.
const char *what_it_is(const uint8_t *header, size_t size, int table_marker, char *out,
                       size_t out_size) {
    // This also guarantees that bytes 3 and 65 exist for the reads below.
    if (size < HEADER_SIZE) return "it is too short to be a PCX image";
    switch (picture_kind(header, size)) {
    case PICTURE_PCX:
        break;
    case PICTURE_PNG:
        return "it is a PNG image";
    case PICTURE_GIF:
        return "it is a GIF image";
    case PICTURE_BMP:
        return "it is a BMP image";
    case PICTURE_JPEG:
        return "it is a JPEG image";
    case PICTURE_IFF:
        return "it is an IFF (LBM) image";
    case PICTURE_UNKNOWN:
        return "it does not begin as a PCX image does";
    }
    const int bits = header[BITS_AT], planes = header[PLANES_AT];
    if (bits == 8 && planes == 3) return "it is a 24-bit colour PCX (3 planes of 8 bits)";
    if (bits == 8 && planes == 4) return "it is a 32-bit colour PCX (4 planes of 8 bits)";
    if (bits == 1 && planes == 4) return "it is a 16-colour PCX (4 planes of 1 bit)";
    if (bits == 1 && planes == 1) return "it is a black-and-white PCX (1 plane of 1 bit)";
    // Other layouts are spelled out: 2 planes of 1 bit give "it is a PCX of 2 planes of 1 bit".
    if (bits != 8 || planes != 1) {
        snprintf(out, out_size, "it is a PCX of %d %s of %d %s", planes,
                 planes == 1 ? "plane" : "planes", bits, bits == 1 ? "bit" : "bits");
        return out;
    }
    // Only 8 bits in one plane gets this far; a marker of -1, no byte read, ends here too.
    if (table_marker != COLOUR_TABLE_MARKER) return "it has no 256-colour table at its end";
    return nullptr;
}

} // namespace

PictureKind picture_kind(const uint8_t *start, size_t size) {
    if (size >= 1 && start[0] == MANUFACTURER) return PICTURE_PCX;
    if (begins_with(start, size, "\x89PNG\r\n\x1A\n", 8)) return PICTURE_PNG;
    if (begins_with(start, size, "GIF87a", 6) || begins_with(start, size, "GIF89a", 6))
        return PICTURE_GIF;
    if (begins_with(start, size, "BM", 2)) return PICTURE_BMP;
    if (begins_with(start, size, "\xFF\xD8\xFF", 3)) return PICTURE_JPEG;
    // Bytes 4 to 7 hold the form's length and are skipped; a FORM of another type stays unknown.
    if (begins_with(start, size, "FORM", 4) &&
        (begins_with(start, size, "ILBM", 4, 8) || begins_with(start, size, "PBM ", 4, 8)))
        return PICTURE_IFF;
    return PICTURE_UNKNOWN;
}

const char *picture_kind_name(PictureKind kind) {
    switch (kind) {
    case PICTURE_PCX:
        return "PCX";
    case PICTURE_PNG:
        return "PNG";
    case PICTURE_GIF:
        return "GIF";
    case PICTURE_BMP:
        return "BMP";
    case PICTURE_JPEG:
        return "JPEG";
    case PICTURE_IFF:
        return "IFF (LBM)";
    case PICTURE_UNKNOWN:
        break;
    }
    return "";
}

bool picture_indexed(PictureKind kind, const uint8_t *start, size_t size) {
    switch (kind) {
    case PICTURE_PNG:
        return size > 25 && start[25] == 3; // IHDR's colour type
    case PICTURE_GIF:
        return true;
    case PICTURE_BMP:
        // Low byte first: 18h 00h is 24, so not indexed, while 08h 00h is 8 and is.
        return size > 29 && (start[28] | start[29] << 8) <= 8; // bits per pixel
    case PICTURE_IFF: // the planes in BMHD, the form's first chunk
        return size > 28 && begins_with(start, size, "BMHD", 4, 12) && start[28] <= 8;
    // A PCX answers false whatever its layout; pcx_notice is what judges one.
    case PICTURE_PCX:
    case PICTURE_JPEG:
    case PICTURE_UNKNOWN:
        break;
    }
    return false;
}

bool pcx_notice(const uint8_t *header, size_t size, int table_marker, char *out, size_t out_size) {
    // The cause may point into this buffer, so it has to live until the notice is formatted.
    char cause[64];
    const char *what = what_it_is(header, size, table_marker, cause, sizeof cause);
    if (out_size > 0) out[0] = '\0';
    if (!what) return false;
    snprintf(out, out_size,
             "This file does not look like a 256-colour PCX image: %s. Save the picture as a "
             "256-colour PCX (8 bits, one plane) and use that file.",
             what);
    return true;
}
