#!/usr/bin/env python3
"""Writes S000.PCX, S001.PCX ... for the scan test: random item streams over
random geometries (padded lines among them, data that ends before the total,
totals that end inside a run), padded lines with new values in their padding
and runs over their ends, and streams that put each kind of item on
every byte around the read buffer's boundaries (8 KB: DOS reads the file in
blocks of that size, the header included).
    make_scan_streams.py FOLDER"""
import random
import struct
import sys

BLOCK = 8192
HEADER = 128


def header(width, height, bytes_per_line=0):
    h = bytearray(HEADER)
    h[0:4] = bytes([0x0A, 5, 1, 8])
    struct.pack_into("<hhhh", h, 4, 0, 0, width - 1, height - 1)
    h[65] = 1
    struct.pack_into("<H", h, 66, bytes_per_line)
    return bytes(h)


def item_list(rng, count, run_share, longest, zero_share, values):
    """count items: single pixels (values below 0xC0), runs of 1 to longest,
    runs of 0, all over the given values."""
    out = []
    for _ in range(count):
        v = rng.choice(values)
        if v < 0xC0 and rng.random() >= run_share:
            out.append(bytes([v]))
        elif rng.random() < zero_share:
            out.append(bytes([0xC0, v]))
        else:
            out.append(bytes([0xC0 | rng.randint(1, longest), v]))
    return out


def items(*args):
    return b"".join(item_list(*args))


def main():
    folder = sys.argv[1]
    rng = random.Random(13)
    files = []
    # Random streams: mixes from mostly single pixels to mostly long runs,
    # few values to all of them; sizes across several buffers.
    mixes = [(0.05, 1, 0.0), (0.33, 1, 0.0), (0.5, 4, 0.1), (0.9, 63, 0.0), (0.3, 63, 0.3), (1.0, 2, 0.5)]
    for n in range(24):
        run_share, longest, zero_share = mixes[n % len(mixes)]
        values = list(range(256)) if n % 3 == 0 else rng.sample(range(256), rng.choice([2, 12, 96, 200]))
        data = items(rng, rng.randint(2000, 14000), run_share, longest, zero_share, values)
        pixels = sum(1 if b < 0xC0 else 0 for b in data)  # a rough size only
        width = rng.choice([1, 3, 7, 64, 320, 999, 1000])
        padding = rng.choice([0, 0, 1, 2, 9]) if width > 1 else 0
        # Totals below, near and above what the data holds.
        height = max(1, int(rng.uniform(0.3, 1.6) * max(pixels, len(data) // 2) / (width + padding)))
        files.append(header(width, height, width + padding if padding else 0) + bytes(data))
    # Each kind of item on every byte from 3 before to 2 after the first and
    # second buffer boundaries, with the values around it new or known.
    kinds = [b"\x05", b"\xc1\xd7", b"\xc0\x09", b"\xff\x21", b"\xc1\xc1", b"\xff\xff", b"\xe3\x05",
             b"\xc1\xc0", b"\xc0\xc0"]
    for k, kind in enumerate(kinds):
        for boundary in (BLOCK, 2 * BLOCK):
            for shift in range(-3, 3):
                # Whole items up to the place, so that the kind starts an item.
                at = boundary + shift - HEADER
                data = bytearray()
                for item in item_list(rng, 20000, 0.2, 5, 0.0, [1, 2, 0xC8]):
                    if len(data) + len(item) > at:
                        break
                    data += item
                data += bytes(at - len(data)) + kind + bytes([0x42])
                data += items(rng, 2000, 0.2, 5, 0.0, [1, 2, 0xC8])
                files.append(header(4000, 5) + bytes(data))
    # Stops close together (a tiny total, many bar cells per buffer), runs
    # across them, and a padded line of one pixel.
    for n in range(6):
        data = items(rng, 3000, 0.5, 63, 0.05, [0, 7, 0xC3, 0xFE])
        files.append(header(1 + n, 40 + n, 2 + 2 * n) + bytes(data))
    # Padded lines whose padding holds values the pixels do not have (as
    # single pixels, runs of one, of none and longer), runs that end where
    # the pixels end or run on over a line's end, and padding values that
    # later turn up among the pixels.
    for n in range(12):
        width, pad = [(1, 1), (3, 1), (63, 1), (64, 2), (201, 1), (319, 3), (7, 9), (2, 62)][n % 8]
        line = width + pad
        pixels = rng.sample(range(0xC0), 6) + rng.sample(range(0xC0, 256), 2)
        extra = [v for v in range(256) if v not in pixels]
        data = bytearray()
        counter = 0
        while counter < line * (40 + n) * 1.05:
            column = counter % line
            if column < width:
                pick = rng.random()
                if pick < 0.1:
                    length = width - column  # to the end of the pixels
                elif pick < 0.15:
                    length = width - column + rng.randint(1, pad + 2)  # on over the end
                else:
                    length = 1
                value = rng.choice(pixels)
            else:
                pick = rng.random()
                room = line - column
                length = [1, 1, 0, rng.randint(1, room), room + rng.randint(1, 3)][int(pick * 5)]
                value = rng.choice(extra)
                if rng.random() < 0.03:
                    pixels.append(value)  # from now on a pixel's value too
            length = min(length, 63)
            if length == 1 and value < 0xC0 and rng.random() < 0.8:
                data.append(value)
            else:
                data += bytes([0xC0 | length, value])
            counter += length
        files.append(header(width, 40 + n, line) + bytes(data))
    for n, contents in enumerate(files):
        with open(f"{folder}/S{n:03d}.PCX", "wb") as f:
            f.write(contents)


main()
