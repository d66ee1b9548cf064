#!/usr/bin/env python3
"""Writes the hand-made fixtures: small PCX files whose bytes are chosen to
show one rule each (padding, zero-length runs, index 255, all indices)."""
import struct
import sys

out = sys.argv[1]


def header(width, height, bpl, version=5, planes=1):
    h = bytearray(128)
    h[0], h[1], h[2], h[3] = 0x0A, version, 1, 8
    struct.pack_into("<hhhh", h, 4, 0, 0, width - 1, height - 1)
    h[65] = planes
    struct.pack_into("<H", h, 66, bpl)
    return bytes(h)


def table(fn):
    return b"\x0c" + bytes(fn(i) & 0xFF for i in range(768))


def write(name, data):
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)


# Width 3 in lines of 4 bytes: the padding byte 0x99 is no pixel's value,
# and the last row's colour 6 is only seen if the scan covers whole lines.
rows = [
    bytes([1, 2, 3, 0x99]),
    bytes([1, 2, 3, 0xC1, 0x99]),  # padding as a run of one
    bytes([4, 4, 0xC2, 5]),  # a run from the last pixel into the padding
    bytes([0xC3, 6, 0x99]),
]
write("padded.pcx", header(3, 4, 4) + b"".join(rows) + table(lambda i: i * 3))

# Runs of length 0 count no pixel but their value is noted.
write("zeroruns.pcx", header(4, 1, 4) + bytes([0xC0, 9, 7, 0xC0, 0xC8, 0xC3, 3]) + table(lambda i: 255 - i))

# Only index 0.
write("black.pcx", header(8, 2, 8) + bytes([0xC8, 0, 0xC8, 0]) + table(lambda i: 0x40))

# Every index, 255 first: the file lists 0 to 255 in order.
write("all256.pcx", header(256, 1, 256) + b"".join(bytes([0xC1, 255 - i]) for i in range(256)) + table(lambda i: i))

# Indices 7 and 3, met in that order, and 255: 0, 3, 7, 255 in the file.
write("order.pcx", header(4, 1, 4) + bytes([7, 0xC2, 3, 0xC1, 255]) + table(lambda i: (i * 5) ^ 0x55))
