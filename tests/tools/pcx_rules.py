#!/usr/bin/env python3
"""An independent model of how the program reads a PCX file and what palette
file it writes, used to make and check the expected files of the tests.

    pcx_rules.py IMAGE          prints the palette file's bytes to stdout
"""
import struct
import sys

HEAD = b"NeoPaint Palette File\r\n(C)1992-94 NeoSoft Corp.\r\n256\r\n"


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def used_indices(data):
    """The used indices in the order first met (0 first), and the final counter."""
    header = data[:128].ljust(128, b"\0")
    xmax, ymax = struct.unpack_from("<hh", header, 8)
    bpl = struct.unpack_from("<H", header, 66)[0]
    width, height = s16(xmax + 1), s16(ymax + 1)
    total = width * height
    line = 0
    if width >= 1 and height >= 1 and bpl > width:
        line = bpl
        total = bpl * height
    used = [0]
    counter = 0
    pos = 128
    while True:
        if pos >= len(data):
            break
        b = data[pos]
        pos += 1
        length = 1
        value = b
        if b >= 0xC0:
            length = b - 0xC0
            if pos >= len(data):
                break
            value = data[pos]
            pos += 1
        start = counter
        in_padding = False
        if line:
            col = start % line
            in_padding = col >= width and col + length <= line
        if not in_padding and value not in used:
            used.append(value)
        counter += length
        if counter >= total:
            break
    return used, counter


def colour_table(data):
    if len(data) < 768:
        return None
    return [b >> 2 for b in data[-768:]]


def palette_file(data):
    used, _ = used_indices(data)
    table = colour_table(data)
    out = bytearray(HEAD)
    for i in sorted(used):
        r, g, b = table[3 * i : 3 * i + 3]
        out += b"%d %d %d\r\n" % (r, g, b)
    return bytes(out)


if __name__ == "__main__":
    sys.stdout.buffer.write(palette_file(open(sys.argv[1], "rb").read()))
