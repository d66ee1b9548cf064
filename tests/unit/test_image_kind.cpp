// The notice for a file that is not a 256-colour PCX: each cause from the
// bytes that decide it, the first that applies; and which pictures of
// other formats keep a palette.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "image/pcx_kind.h"
#include "image_support.h"

namespace {

// A PCX header of that many bits and planes.
std::vector<uint8_t> pcx(int bits, int planes) {
    // 319 and 199 are the last column and row, so the picture is 320 by 200.
    std::vector<uint8_t> h = pcx_header_bytes(319, 199, 320, 5, static_cast<uint8_t>(planes));
    // Byte 3 of a PCX header holds the bits per pixel. The call above is given no bit depth, so it
    // is patched in here.
    h[3] = static_cast<uint8_t>(bits);
    return h;
}

// A header of 128 bytes that begins with the signature.
std::vector<uint8_t> signed_with(const std::string &signature) {
    // 0x55 fills whatever the signature does not cover. A signature that is cut short is therefore
    // followed by bytes that cannot complete it by chance.
    std::vector<uint8_t> h(128, 0x55);
    // The size comes from the string and not from strlen, so signatures with zero bytes inside are
    // copied whole. It must not exceed the 128 bytes of the header.
    memcpy(h.data(), signature.data(), signature.size());
    return h;
}

// Returns the notice as a string, empty when there is none. Each call also checks that the
// returned flag and the text agree: true goes with some text, false with an empty line. The marker
// is the byte before the colour table, or -1 where there is no such byte.
std::string notice(const std::vector<uint8_t> &header, int marker) {
    char out[PCX_NOTICE_SIZE];
    const bool some = pcx_notice(header.data(), header.size(), marker, out, sizeof out);
    EXPECT_EQ(some, out[0] != '\0');
    return out;
}

const std::string start = "This file does not look like a 256-colour PCX image: ";
const std::string way_out =
    ". Save the picture as a 256-colour PCX (8 bits, one plane) and use that file.";

// Some rows break two rules at once and so fix the order of the causes. The empty file also lacks
// a marker but is called too short, and the black-and-white picture with marker -1 is named by its
// planes and bits, not by its missing table.
TEST(PcxNotice, EachCauseFromTheBytesThatDecideIt) {
    std::vector<uint8_t> short_pcx = pcx(8, 1);
    // One byte less than the 128 of a PCX header. The bytes that remain are those of a valid
    // 256-colour file, so only the length can decide.
    short_pcx.resize(127);
    // The IFF signatures are built with an explicit length of 12, since a plain literal would end
    // at the first zero of the size field. The sound row splits its literal because the A of AIFF
    // would otherwise be read as another digit of the escape \x40.
    const struct {
        const char *what;
        std::vector<uint8_t> header;
        int marker;
        const char *cause; // nullptr: a 256-colour PCX, no notice
    } cases[] = {
        {"a 256-colour PCX", pcx(8, 1), 0x0C, nullptr},
        {"shorter than the header", short_pcx, 0x0C, "it is too short to be a PCX image"},
        {"an empty file", {}, -1, "it is too short to be a PCX image"},
        {"PNG", signed_with("\x89PNG\r\n\x1A\n"), 0x0C, "it is a PNG image"},
        {"GIF 87a", signed_with("GIF87a"), 0x0C, "it is a GIF image"},
        {"GIF 89a", signed_with("GIF89a"), 0x0C, "it is a GIF image"},
        {"BMP", signed_with("BM"), 0x0C, "it is a BMP image"},
        {"JPEG", signed_with("\xFF\xD8\xFF\xE0"), 0x0C, "it is a JPEG image"},
        {"IFF ILBM", signed_with(std::string("FORM\0\0\0\x40ILBM", 12)), 0x0C,
         "it is an IFF (LBM) image"},
        {"IFF PBM", signed_with(std::string("FORM\0\0\0\x40PBM ", 12)), 0x0C,
         "it is an IFF (LBM) image"},
        {"IFF of sound",
         signed_with(std::string("FORM\0\0\0\x40"
                                 "AIFF",
                                 12)),
         0x0C, "it does not begin as a PCX image does"},
        {"a PNG signature cut short", signed_with("\x89PNG\r\n"), 0x0C,
         "it does not begin as a PCX image does"},
        {"any other first byte", signed_with("\x0B"), 0x0C,
         "it does not begin as a PCX image does"},
        {"24-bit", pcx(8, 3), 0x0C, "it is a 24-bit colour PCX (3 planes of 8 bits)"},
        {"32-bit", pcx(8, 4), 0x0C, "it is a 32-bit colour PCX (4 planes of 8 bits)"},
        {"16 colours", pcx(1, 4), 0x0C, "it is a 16-colour PCX (4 planes of 1 bit)"},
        {"black and white", pcx(1, 1), -1, "it is a black-and-white PCX (1 plane of 1 bit)"},
        {"one plane of 4 bits", pcx(4, 1), 0x0C, "it is a PCX of 1 plane of 4 bits"},
        {"four planes of 2 bits", pcx(2, 4), 0x0C, "it is a PCX of 4 planes of 2 bits"},
        {"three planes of 1 bit", pcx(1, 3), 0x0C, "it is a PCX of 3 planes of 1 bit"},
        {"no planes", pcx(8, 0), 0x0C, "it is a PCX of 0 planes of 8 bits"},
        {"another byte before the table", pcx(8, 1), 0x0B, "it has no 256-colour table at its end"},
        {"no byte before the table", pcx(8, 1), -1, "it has no 256-colour table at its end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A null cause expects the empty string, which notice() accepts only together with a false
        // result.
        EXPECT_EQ(notice(c.header, c.marker), c.cause ? start + c.cause + way_out : "");
    }
}

TEST(PcxNotice, OnlyTheHeaderCounts) {
    // What follows the header does not change the answer.
    std::vector<uint8_t> header = pcx(8, 3);
    // resize() keeps the header and fills only the bytes after it. 0x89 is the first byte of a
    // PNG, and there are now 4096 bytes instead of 128, yet the planes in the header must still
    // decide.
    header.resize(4096, 0x89);
    EXPECT_EQ(notice(header, 0x0C),
              start + "it is a 24-bit colour PCX (3 planes of 8 bits)" + way_out);
}

TEST(PcxNotice, ABufferTooSmallHoldsTheLineCut) {
    // Room for 23 characters and the terminating zero, so the expected text is "This file does not
    // look".
    char out[24];
    const std::vector<uint8_t> header = pcx(8, 3);
    // The result says that there is a notice, not that it fitted: it stays true for a line that
    // was cut.
    EXPECT_TRUE(pcx_notice(header.data(), header.size(), 0x0C, out, sizeof out));
    EXPECT_EQ(std::string(out), start.substr(0, sizeof out - 1));
}

TEST(PictureKind, WhichKeepAPalette) {
    std::vector<uint8_t> png = signed_with("\x89PNG\r\n\x1A\n");
    std::vector<uint8_t> bmp = signed_with("BM");
    // Sixteen bytes reach to the end of the BMHD tag. Its size takes bytes 16 to 19 and its data
    // starts at 20, which puts the number of planes at 28.
    std::vector<uint8_t> lbm = signed_with(std::string("FORM\0\0\0\x40ILBMBMHD", 16));
    // The bytes are taken by value, so each check patches a fresh copy. The value is written as a
    // little-endian 16-bit number because BMP stores its bits per pixel that way; PNG and IFF use
    // only the first of the two bytes. The kind is worked out from the same 32 bytes, so a
    // signature that is not recognised would show up here too.
    const auto indexed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        bytes[at + 1] = 0;
        return picture_indexed(picture_kind(bytes.data(), 32), bytes.data(), 32);
    };
    EXPECT_TRUE(indexed(png, 25, 3));  // IHDR: palette
    EXPECT_FALSE(indexed(png, 25, 2)); // RGB
    EXPECT_TRUE(indexed(bmp, 28, 8));  // bits per pixel
    EXPECT_TRUE(indexed(bmp, 28, 1));
    EXPECT_FALSE(indexed(bmp, 28, 24));
    EXPECT_TRUE(indexed(lbm, 28, 8)); // planes
    EXPECT_FALSE(indexed(lbm, 28, 24));
    // For these two no field is patched: the bytes after the signature are filler, and the answer
    // is expected from the kind alone.
    const std::vector<uint8_t> gif = signed_with("GIF89a"), jpeg = signed_with("\xFF\xD8\xFF");
    EXPECT_TRUE(picture_indexed(PICTURE_GIF, gif.data(), gif.size()));
    EXPECT_FALSE(picture_indexed(PICTURE_JPEG, jpeg.data(), jpeg.size()));
    // Too few bytes to tell: no palette is promised.
    EXPECT_FALSE(picture_indexed(PICTURE_PNG, png.data(), 20));
    // The same wording that the notice uses for both IFF picture types.
    EXPECT_STREQ(picture_kind_name(PICTURE_IFF), "IFF (LBM)");
}

} // namespace
