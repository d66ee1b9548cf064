#!/usr/bin/python3
"""Writes the bad-input images of the DOS matrix into a folder, under DOS
names (upper case, 8.3)."""
import io
import random
import struct
import sys

from PIL import Image

out = sys.argv[1]
sunset = open(sys.argv[2], "rb").read()


def header(xmax, ymax, bpl, planes=1, bits=8):
    h = bytearray(128)
    h[0:4] = bytes([10, 5, 1, bits])
    struct.pack_into("<hhhh", h, 4, 0, 0, xmax, ymax)
    h[65] = planes
    struct.pack_into("<H", h, 66, bpl & 0xFFFF)
    return bytes(h)


def table(step):
    return b"\x0c" + bytes((i * step) & 0xFF for i in range(768))


def write(name, data):
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)


# The sample image cut short in its data: the scan meets the end of the file.
write("TRUNC.PCX", sunset[:3000])
# 32767 x 32767 claimed, 2,000 bytes behind the header.
write("HUGE.PCX", header(32766, 32766, 32767) + bytes(i % 150 for i in range(2000)) + table(3))
# Xmax = Ymax = 32767: each factor wraps to -32768 in 16 bits.
write("HUGEWRAP.PCX", header(32767, 32767, 0) + bytes(i % 90 for i in range(1500)) + table(5))
# Xmax = Ymax = FFFFh: a width and height of 0, a total of 0.
write("ZERO.PCX", header(-1, -1, 0) + bytes([0xC3, 0x21, 0x22]) + bytes(900) + table(7))
# Negative width: Xmax = -10.
write("NEG.PCX", header(-10, 4, 0) + bytes([0x11, 0x12, 0xC4, 0x13]) + bytes(900) + table(9))
# A 24-bit PCX: three planes, no colour table.
w, h = 40, 30
planes = b""
for y in range(h):
    for p in range(3):
        planes += bytes([0xC1, (y * 8 + p * 70) % 256]) + bytes(((x * 5 + p) % 0xBF) for x in range(w - 1))
write("RGB24.PCX", header(w - 1, h - 1, w, planes=3) + planes)
# PNG files renamed: a large one is scanned, a tiny one has no colour table.
image = Image.new("RGB", (48, 48))
noise = random.Random(7)  # noise does not compress: the file passes 768 bytes
image.putdata([tuple(noise.randrange(256) for _ in range(3)) for _ in range(48 * 48)])
buffer = io.BytesIO()
image.save(buffer, "PNG")
write("PNGBIG.PCX", buffer.getvalue())
buffer = io.BytesIO()
Image.new("RGB", (2, 2)).save(buffer, "PNG")
write("PNGTINY.PCX", buffer.getvalue())
# Run markers at the very end: the last byte is a marker with no value byte.
write("ENDMARK.PCX", header(999, 999, 1000) + bytes([0x30, 0xC2, 0x31]) + table(11)[:-1] + b"\xC7")
# Names of 12 characters, and an image in a folder.
write("ABCDEFGH.PCX", sunset)
write("SUB/PIC.PCX", sunset)
write("FROZEN.PCX", sunset)
write("FOLDPAL.PCX", sunset)
