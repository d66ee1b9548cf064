#!/usr/bin/python3
"""Writers for the picture forms that no encoder on Debian writes: the
chunky IFF PBM of Deluxe Paint on the PC, an ILBM with a mask plane at any
width (ppmtoilbm's breaks past 17 pixels), BMP's RLE4 and RLE8 with the
choices an encoder has (runs and absolute stretches), and BMP's other headers and row orders. Their files are read
back by Pillow or netpbm for the reference, never by the page's readers.

A picture here is (width, height, rows, palette): rows a list of lists of
indices, palette a list of (r, g, b).
"""
import struct


def chunk(name, data):
    return name + struct.pack(">I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def byterun1(row):
    """ByteRun1 of one row: runs of three or more repeat, the rest literal."""
    out, i = bytearray(), 0
    while i < len(row):
        j = i
        while j < len(row) and j - i < 128 and row[j] == row[i]:
            j += 1
        if j - i >= 3:
            out += bytes([257 - (j - i), row[i]])
            i = j
            continue
        j = i
        while j < len(row) and j - i < 128 and not (j + 2 < len(row) and row[j] == row[j + 1] == row[j + 2]):
            j += 1
        out += bytes([j - i - 1]) + bytes(row[i:j])
        i = j
    return bytes(out)


def iff(form, width, height, planes, masking, packed, palette, rows):
    bmhd = struct.pack(">HHhhBBBBHBBhh", width, height, 0, 0, planes, masking, 1 if packed else 0, 0x80, 0,
                       10, 11, width, height)
    cmap = b"".join(bytes(c) for c in palette)
    # Each row of each plane is packed alone, as ILBM asks.
    body = b"".join(byterun1(part) if packed else part for r in rows for part in r)
    data = form + chunk(b"BMHD", bmhd) + chunk(b"CMAP", cmap) + chunk(b"BODY", body)
    return b"FORM" + struct.pack(">I", len(data)) + data


def pbm(width, height, rows, palette, packed):
    """Chunky rows, each padded to an even length as IFF keeps every row."""
    stored = [[bytes(r) + b"\0" * (width & 1)] for r in rows]
    return iff(b"PBM ", width, height, 8, 0, packed, palette, stored)


def ilbm_masked(width, height, rows, palette, planes, packed):
    """Interleaved planes, plane 0 first, then a mask plane of all ones."""
    words = (width + 15) // 16 * 2
    stored = []
    for r in rows:
        line = []
        for k in range(planes + 1):
            plane = bytearray(words)
            for x, v in enumerate(r):
                if k == planes or (v >> k) & 1:
                    plane[x >> 3] |= 0x80 >> (x & 7)
            line.append(bytes(plane))
        stored.append(line)
    return iff(b"ILBM", width, height, planes, 1, packed, palette, stored)


def rle(rows, bits, rnd):
    """RLE8 or RLE4 of stored rows (bottom row first for a bottom-up file):
    runs (of one value, or for RLE4 of two alternating) and absolute
    stretches mixed at random, the stretches of RLE4 of even length, which
    Pillow reads only so; an end of line after every row, then the end of
    the picture."""
    least = 3 if bits == 8 else 4
    out = bytearray()
    for r in rows:
        i = 0
        while i < len(r):
            rest = len(r) - i
            if rest >= least and rnd.random() < 0.4:
                n = rnd.randrange(least, min(rest, 254) + 1)
                n -= n & 1 if bits == 4 else 0
                data = r[i : i + n]
                packed = bytes(data) if bits == 8 else bytes(data[k] << 4 | data[k + 1] for k in range(0, n, 2))
                out += bytes([0, n]) + packed + (b"\0" if len(packed) & 1 else b"")
                i += n
                continue
            pattern = (r[i], r[i + 1] if bits == 4 and rest > 1 else r[i])
            j = i
            while j < len(r) and j - i < 255 and r[j] == pattern[(j - i) & 1]:
                j += 1
            out += bytes([j - i, pattern[0] if bits == 8 else pattern[0] << 4 | pattern[1]])
            i = j
        out += b"\0\0"
    return bytes(out + b"\0\1")


def bmp(width, height, rows, palette, bits, compression=0, header=40, top_down=False, used=None, rnd=None):
    """A BMP of rows (top row first); header 12 is OS/2 1.x, else Windows
    (40, or 108 and 124 with their extra fields zero)."""
    stored = rows if top_down else rows[::-1]
    if compression:
        data = rle(stored, bits, rnd)
    else:
        stride = (width * bits + 31) // 32 * 4
        data = bytearray()
        for r in stored:
            line = bytearray(stride)
            for x, v in enumerate(r):
                line[x * bits >> 3] |= v << (8 - bits - (x * bits & 7))
            data += line
    entries = len(palette)
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
        table = b"".join(bytes((b, g, r)) for r, g, b in palette)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1, bits, compression,
                           len(data), 2835, 2835, entries if used is None else used, 0)
        info += b"\0" * (header - 40)
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + bytes(data)
