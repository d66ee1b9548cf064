#!/usr/bin/python3
"""PCX files for the census's test on the page (census_test.py), written by
Pillow, ImageMagick and by hand (runs across lines and across the page's slices,
padding, a file cut short, a header of 65535x65535 with little data, other
kinds), each with what it holds read apart from the page's reader: Pillow
(tests/tools/format_reference.py), or, for runs across lines, which Pillow
refuses, the items expanded here by the format's rule. Beside the reference:
each index's first eight positions in reading order and the picture the
census keeps (every n-th pixel of every n-th row, as a SHA-1).

    pcx_cases.py FOLDER SLICE OVERLAP    one JSON line a case (the slice-edge
    case's run marker is at file offset SLICE + OVERLAP - 1):
        {"name", "file", "reference", "positions", "factor", "view"}
        or, for a file the reader refuses, {"name", "file", "problem", "total"}
"""
import hashlib
import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import format_reference  # noqa: E402
from PIL import Image  # noqa: E402

# The census keeps the picture whole up to these, else every n-th pixel.
VIEW_SIDE, VIEW_PIXELS = 4096, 1 << 20


def header(width, height, bits=8, planes=1, line=None, coded=1):
    head = bytearray(128)
    head[0:4] = bytes([0x0A, 5, coded, bits])
    head[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
    head[65] = planes
    head[66:68] = (line or width).to_bytes(2, "little")
    return bytes(head)


def table(seed):
    return b"\x0c" + random.Random(seed).randbytes(768)


def pillow(path, width, height, seed):
    rng = random.Random(seed)
    picture = Image.new("P", (width, height))
    picture.putdata([rng.choice((3, 7, 200, 255)) for _ in range(width * height)])
    picture.putpalette(list(table(seed)[1:]))
    picture.save(path)


def magick(path, seed):
    rng = random.Random(seed)
    picture = Image.frombytes("RGB", (61, 23), rng.randbytes(61 * 23 * 3))
    source = path + ".ppm"
    picture.save(source)
    subprocess.run(["convert", source, "-colors", "150", "-type", "Palette", "PCX:" + path],
                   check=True, timeout=60)
    os.remove(source)


def by_hand(path, width, height, items, line=None, end=None):
    with open(path, "wb") as f:
        f.write(header(width, height, line=line) + bytes(items) + (table(1) if end is None else end))


def stray(path):
    """64x40 of index 9, with index 201 at (37, 11) and (5, 39)."""
    rows = [[9] * 64 for _ in range(40)]
    rows[11][37] = rows[39][5] = 201
    items = []
    for row in rows:
        for v in row:
            items += [0xC1, v] if v >= 0xC0 else [v]
    by_hand(path, 64, 40, items)


def slice_edge(path, last):
    """A run's marker as the last byte of the readers' first slice (file
    offset last), and runs across line ends after it."""
    width, height = 1000, 4300
    data = bytearray()
    rng = random.Random(5)
    while len(data) < last - 128:
        data.append(rng.randrange(0xC0))
    data += bytes([0xC5, 0x33])
    total = width * height
    count = len(data) - 2 + 5
    while count < total:
        n = min(63, total - count)
        data += bytes([0xC0 | n, rng.randrange(256)])
        count += n
    by_hand(path, width, height, data)


def expanded(path):
    """The pixels of a file whose runs cross line ends: the items as one
    stream cut into lines of bytes per line, each line's first width."""
    with open(path, "rb") as f:
        data = f.read()
    width = int.from_bytes(data[8:10], "little") + 1
    height = int.from_bytes(data[10:12], "little") + 1
    line = int.from_bytes(data[66:68], "little")
    stream, i = bytearray(), 128
    while len(stream) < line * height:
        if data[i] >= 0xC0:
            stream += bytes([data[i + 1]]) * (data[i] - 0xC0)
            i += 2
        else:
            stream.append(data[i])
            i += 1
    return width, height, bytes(v for y in range(height) for v in stream[y * line:y * line + width])


def view_factor(width, height):
    factor = max(1, -(-width // VIEW_SIDE), -(-height // VIEW_SIDE))
    while -(-width // factor) * -(-height // factor) > VIEW_PIXELS:
        factor += 1
    return factor


def picture_case(name, path, by_pillow):
    if by_pillow:
        reference = format_reference.reference(path)
        picture = Image.open(path)
        width, height = picture.size
        pixels = picture.tobytes()
    else:
        width, height, pixels = expanded(path)
        with open(path, "rb") as f:
            f.seek(-768, os.SEEK_END)
            colours = f.read()
        reference = {"format": "PCX", "width": width, "height": height, "entries": 256,
                     "table": colours.hex(), "alpha": None, "tables": [],
                     "frames": [format_reference.frame(0, 0, width, height, 0, pixels)]}
    positions = [[] for _ in range(256)]
    for i, v in enumerate(pixels):
        if len(positions[v]) < 8:
            positions[v].append([i % width, i // width])
    f = view_factor(width, height)
    kept = bytes(pixels[y * width + x] for y in range(0, height, f) for x in range(0, width, f))
    return {"name": name, "file": path, "reference": reference, "positions": positions,
            "factor": f, "view": hashlib.sha1(kept).hexdigest()}


def main():
    folder, slice_size, overlap = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    cases = []
    for name, make, by_pillow in (
            ("pillow-odd", lambda p: pillow(p, 33, 7, 2), True),
            ("pillow-wide", lambda p: pillow(p, 4500, 30, 3), True),
            ("magick", lambda p: magick(p, 4), True),
            ("stray", stray, True),
            ("slice-edge", lambda p: slice_edge(p, slice_size + overlap - 1), False),
            ("across-lines", lambda p: by_hand(p, 5, 3, [0xC7, 4, 0xC0, 9, 0xC8, 250]), False),
            ("padded-across", lambda p: by_hand(p, 3, 2, [0xC5, 6, 7, 0xC2, 8], line=4), False)):
        path = os.path.join(folder, name + ".pcx")
        make(path)
        cases.append(picture_case(name, path, by_pillow))

    def problem(name, make, line, total):
        path = os.path.join(folder, name + ".pcx")
        make(path)
        cases.append({"name": name, "file": path, "problem": line, "total": total})

    problem("cut short", lambda p: by_hand(p, 33, 7, [5] * (34 * 3 + 10), line=34),
            "The PCX file is cut short: its picture data ends in row 4 of 7.", 3 * 33 + 10)
    problem("65535x65535", lambda p: by_hand(p, 65535, 65535, [0xFF, 1] * 50),
            "The PCX file is cut short: its picture data ends in row 1 of 65535.", 50 * 63)

    def deep(path):
        with open(path, "wb") as f:
            f.write(header(16, 16, bits=8, planes=3) + bytes(2000))
    problem("24-bit", deep, "The PCX file has 3 planes of 8 bits; only 8 bits in one plane are read.",
            None)
    problem("no table", lambda p: by_hand(p, 4, 4, [1] * 16, end=bytes(769)),
            "The PCX file has no 256-colour table at its end.", None)
    for case in cases:
        print(json.dumps(case))


if __name__ == "__main__":
    main()
