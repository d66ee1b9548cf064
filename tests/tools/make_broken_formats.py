#!/usr/bin/python3
"""The broken pictures of the readers' tests, made from the good fixtures
or by hand: cut short, a wrong CRC, a broken zlib stream, a bad LZW code,
run-length data past the picture, a chunk longer than the file, pictures
that say 65535x65535 and hold a few bytes, and pictures that have no
colour table to count. Each message the page gives is in
tests/web/formats_test.js.

    make_broken_formats.py FIXTURES OUT
"""
import os
import struct
import sys
import zlib

from PIL import Image

src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
for f in os.listdir(out):
    os.remove(os.path.join(out, f))


def read(name):
    return open(os.path.join(src, name), "rb").read()


def write(name, data):
    open(os.path.join(out, name), "wb").write(data)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_chunks(data):
    at, found = 8, []
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        found.append((data[at + 4:at + 8], at, length))
        at += 12 + length
    return found


png = read("pil8.png")
idat = next((at, length) for kind, at, length in png_chunks(png) if kind == b"IDAT")
iend = next(at for kind, at, _ in png_chunks(png) if kind == b"IEND")
write("png-cut.png", png[:idat[0] + 8 + idat[1] // 2])
flipped = bytearray(png)
flipped[idat[0] + 8 + idat[1] // 2] ^= 0x55
write("png-crc.png", bytes(flipped))
body = bytearray(png[idat[0] + 8:idat[0] + 8 + idat[1]])
body[2:12] = b"\xff" * 10
write("png-zlib.png", png[:idat[0]] + png_chunk(b"IDAT", bytes(body)) + png[idat[0] + 12 + idat[1]:])
write("png-noiend.png", png[:iend])
head = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 65535, 65535, 8, 3, 0, 0, 0))
write("png-huge.png", png[:8] + head + png_chunk(b"PLTE", bytes(48)) +
      png_chunk(b"IDAT", zlib.compress(bytes(65536 * 2))) + png_chunk(b"IEND", b""))
Image.new("RGB", (4, 4), (9, 99, 199)).save(os.path.join(out, "png-rgb.png"))

gif = read("pil.gif")
write("gif-cut.gif", gif[:len(gif) * 2 // 3])
write("gif-table.gif", gif[:40])
screen = struct.pack("<HHBBB", 4, 4, 0x81, 0, 0) + bytes(range(12))
frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 4, 4, 0)
# Three-bit codes from bit 0: a clear (4), then 7 while the next free code is 6.
write("gif-badcode.gif", b"GIF89a" + screen + frame + b"\x02\x01\x3c\x00\x3b")
huge = struct.pack("<HHBBB", 65535, 65535, 0x81, 0, 0) + bytes(12)
# A clear, one pixel of 0 and the end code.
write("gif-huge.gif", b"GIF89a" + huge + b"\x2c" + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) +
      b"\x02\x02\x04\x0a\x00\x3b")

bmp = read("pil8.bmp")
write("bmp-cut.bmp", bmp[:len(bmp) - 400])
rle = read("imrle8.bmp")
write("bmp-rlecut.bmp", rle[:len(rle) - 200])
# The RLE data of 27 rows under a header that says 20.
past = bytearray(rle)
past[22:26] = struct.pack("<i", 20)
write("bmp-rlepast.bmp", bytes(past))
header = struct.pack("<IiiHHIIiiII", 40, 65535, 65535, 1, 8, 0, 0, 2835, 2835, 4, 0)
write("bmp-huge.bmp", b"BM" + struct.pack("<IHHI", 14 + 40 + 16 + 1000, 0, 0, 14 + 40 + 16) + header +
      bytes(16) + bytes(1000))
Image.new("RGB", (4, 4), (9, 99, 199)).save(os.path.join(out, "bmp-rgb.bmp"))

ilbm = read("pnm5.ilbm")
at = ilbm.index(b"BODY")
write("ilbm-long.ilbm", ilbm[:at + 4] + struct.pack(">I", 1000000) + ilbm[at + 8:])
write("ilbm-cut.ilbm", ilbm[:at + 8 + 40])


def form(kind, *chunks):
    data = kind + b"".join(name + struct.pack(">I", len(d)) + d + b"\0" * (len(d) & 1) for name, d in chunks)
    return b"FORM" + struct.pack(">I", len(data)) + data


bmhd = struct.pack(">HHhhBBBBHBBhh", 65535, 65535, 0, 0, 8, 0, 1, 0x80, 0, 10, 11, 320, 200)
write("ilbm-huge.ilbm", form(b"ILBM", (b"BMHD", bmhd), (b"CMAP", bytes(768)), (b"BODY", b"\x81\x00" * 50)))
bmhd = struct.pack(">HHhhBBBBHBBhh", 8, 2, 0, 0, 6, 0, 0, 0x80, 0, 10, 11, 320, 200)
write("ilbm-ham.ilbm", form(b"ILBM", (b"BMHD", bmhd), (b"CMAP", bytes(48)), (b"CAMG", struct.pack(">I", 0x800)),
                           (b"BODY", bytes(12))))
