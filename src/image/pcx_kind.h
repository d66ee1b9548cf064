// What a file is when it is not a 256-colour PCX image, told from its
// first bytes and the byte before its colour table. The scan reads any file
// by the same rules; this only says what the result is worth.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum PictureKind : uint8_t {
    PICTURE_PCX, // begins with the PCX manufacturer byte, 0Ah
    PICTURE_PNG,
    PICTURE_GIF,
    PICTURE_BMP,
    PICTURE_JPEG,
    PICTURE_IFF, // an IFF ILBM or PBM picture (Deluxe Paint's LBM)
    PICTURE_UNKNOWN,
};

// The kind of picture the bytes at a file's start are, by their signature.
PictureKind picture_kind(const uint8_t *start, size_t size);
// "PNG", "GIF", "BMP", "JPEG", "IFF (LBM)"; "PCX" and "" for the others.
const char *picture_kind_name(PictureKind kind);
// Whether a picture of that kind, with those first bytes (32 are enough),
// keeps its colours in a palette: a PNG of colour type 3, a GIF, a BMP of
// 8 bits or fewer, an LBM of 8 planes or fewer. A JPEG never does.
bool picture_indexed(PictureKind kind, const uint8_t *start, size_t size);

// Room for the longest notice.
enum { PCX_NOTICE_SIZE = 192 };

// The notice for a file that is not a 256-colour PCX image: the file's
// first size bytes (the header is its first 128) and the byte before its
// last 768 (-1 where there is none). Writes one line without a line end
// into out and answers true; answers false, out empty, for a 256-colour PCX.
bool pcx_notice(const uint8_t *header, size_t size, int table_marker, char *out, size_t out_size);
