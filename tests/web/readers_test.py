#!/usr/bin/python3
"""The page's PCX reader and census under node, against PCX files written
by other programs (Pillow, ImageMagick) and by hand, each read again by
Pillow: every entry's count, its first positions (reading order), the
picture kept (whole, or every n-th pixel beyond its size), and the words
for a file cut short, one of absurd size or of another kind.

    readers_test.py SOURCE-ROOT SCRATCH
"""
import base64
import json
import os
import random
import subprocess
import sys

from PIL import Image

root, scratch = sys.argv[1], sys.argv[2]
os.makedirs(scratch, exist_ok=True)
failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what, flush=True)


def census(path, fold=None):
    out = subprocess.run(["node", os.path.join(root, "tests", "web", "census_node.js"), root, path]
                         + ([str(fold)] if fold else []), capture_output=True, timeout=120)
    if out.returncode:
        fail(f"{path}: node: {out.stderr.decode()[-400:]}")
        return None
    return json.loads(out.stdout)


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


def by_hand(path, width, height, items, line=None, end=None):
    with open(path, "wb") as f:
        f.write(header(width, height, line=line) + bytes(items) + (table(1) if end is None else end))


def stray(path):
    """64x40 of index 9, with index 201 at (37, 11) and (5, 40 - 1)."""
    rows = [[9] * 64 for _ in range(40)]
    rows[11][37] = rows[39][5] = 201
    items = []
    for row in rows:
        for v in row:
            items += [0xC1, v] if v >= 0xC0 else [v]
    by_hand(path, 64, 40, items)


def slice_edge(path):
    """A run's marker as the last byte of the reader's first slice, and
    runs across line ends."""
    width, height = 1000, 4300
    data = bytearray()
    rng = random.Random(5)
    while len(data) < (4 << 20) - 1:
        data.append(rng.randrange(0xC0))
    data += bytes([0xC5, 0x33])  # the marker at the slice's last byte
    total = width * height
    count = len(data) - 2 + 5
    while count < total:
        n = min(63, total - count)
        data += bytes([0xC0 | n, rng.randrange(256)])
        count += n
    by_hand(path, width, height, data)


def expanded(path):
    """The pixels of a hand-made file whose runs cross line ends, which
    Pillow refuses: the items as one stream cut into lines of bytes per
    line, each line's first width pixels."""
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
    return width, height, [v for y in range(height) for v in stream[y * line:y * line + width]]


def expected(path, by_pillow=True):
    """The counts and the first eight positions of each index, in reading
    order, and the pixels, as Pillow (or, for runs across lines, the
    items themselves) give them."""
    if by_pillow:
        picture = Image.open(path)
        width, height = picture.size
        pixels = list(picture.getdata())
    else:
        width, height, pixels = expanded(path)
    counts = [0] * 256
    firsts = [[] for _ in range(256)]
    for i, v in enumerate(pixels):
        counts[v] += 1
        if len(firsts[v]) < 8:
            firsts[v].append([i % width, i // width])
    return width, height, counts, firsts, pixels


def check_against_pillow(name, path, by_pillow):
    got = census(path)
    if not got:
        return
    width, height, counts, firsts, pixels = expected(path, by_pillow)
    what = f"{name} ({width}x{height})"
    if got["problem"] or got["info"]["width"] != width or got["info"]["height"] != height:
        fail(f"{what}: {got['problem']!r}, {got['info']['width']}x{got['info']['height']}")
        return
    t = got["tables"][0]
    if [int(c) for c in t["counts"]] != counts or int(got["total"]) != width * height:
        wrong = next(v for v in range(256) if int(t["counts"][v]) != counts[v])
        fail(f"{what}: index {wrong} counted {t['counts'][wrong]}, Pillow {counts[wrong]}")
    if t["positions"] != firsts:
        wrong = next(v for v in range(256) if t["positions"][v] != firsts[v])
        fail(f"{what}: index {wrong} at {t['positions'][wrong]}, Pillow {firsts[wrong]}")
    view = got["view"]
    kept = base64.b64decode(view["indices"])
    f = view["factor"]
    wanted = bytes(pixels[y * width + x] for y in range(0, height, f) for x in range(0, width, f))
    if kept != wanted:
        fail(f"{what}: the picture kept (every {f}th pixel) differs from Pillow's pixels")
    with open(path, "rb") as fh:
        fh.seek(-768, os.SEEK_END)
        if bytes(got["info"]["table"]) != fh.read():
            fail(f"{what}: the colour table is not the file's last 768 bytes")
    print(f"{what}: {sum(1 for c in counts if c)} entries used, one pixel kept in {f}x{f}")


def check_problem(name, path, words, total=None):
    got = census(path)
    if got is None:
        return
    if got["problem"] != words:
        fail(f"{name}: says {got['problem']!r}, not {words!r}")
    if total is not None and int(got.get("total", -1)) != total:
        fail(f"{name}: counted {got.get('total')} pixels, not {total}")


def main():
    made = {}
    for name, make, by_pillow in (
            ("pillow-odd", lambda p: pillow(p, 33, 7, 2), True),
            ("pillow-wide", lambda p: pillow(p, 4500, 30, 3), True),
            ("magick", lambda p: magick(p, 4), True),
            ("stray", stray, True),
            ("slice-edge", slice_edge, False),
            ("across-lines", lambda p: by_hand(p, 5, 3, [0xC7, 4, 0xC0, 9, 0xC8, 250]), False),
            ("padded-across", lambda p: by_hand(p, 3, 2, [0xC5, 6, 7, 0xC2, 8], line=4), False)):
        made[name] = os.path.join(scratch, name + ".pcx")
        make(made[name])
        check_against_pillow(name, made[name], by_pillow)
    # The stray pixels, as the page shows them.
    got = census(made["stray"])
    if got and (got["tables"][0]["counts"][201] != "2"
                or got["tables"][0]["positions"][201] != [[37, 11], [5, 39]]
                or got["tables"][0]["counts"][9] != str(64 * 40 - 2)):
        fail(f"stray: index 201 {got['tables'][0]['counts'][201]} at "
             f"{got['tables'][0]['positions'][201]}")
    # Folding the 32-bit counts often gives the same 64-bit counts.
    plain, folded = census(made["magick"]), census(made["magick"], fold=100)
    if plain and folded and (plain["tables"][0]["counts"] != folded["tables"][0]["counts"]
                             or plain["total"] != folded["total"]):
        fail("the counts folded every 100 pixels differ from the counts folded once")
    cut = os.path.join(scratch, "cut.pcx")
    by_hand(cut, 33, 7, [5] * (34 * 3 + 10), line=34)
    absurd = os.path.join(scratch, "absurd.pcx")
    by_hand(absurd, 65535, 65535, [0xFF, 1] * 50)
    deep = os.path.join(scratch, "deep.pcx")
    with open(deep, "wb") as f:
        f.write(header(16, 16, bits=8, planes=3) + bytes(2000))
    bare = os.path.join(scratch, "bare.pcx")
    by_hand(bare, 4, 4, [1] * 16, end=bytes(769))
    for name, path, words, total in (
            ("cut short", cut, "The PCX file is cut short: its picture data ends in row 4 of 7.",
             3 * 33 + 10),
            ("65535x65535", absurd,
             "The PCX file is cut short: its picture data ends in row 1 of 65535.", 50 * 63),
            ("24-bit", deep, "The PCX file has 3 planes of 8 bits; only 8 bits in one plane are read.",
             None),
            ("no table", bare, "The PCX file has no 256-colour table at its end.", None)):
        check_problem(name, path, words, total)
    # A GIF reader's frames and tables: counts keyed by table, over all
    # frames; positions with their frame; the later frame over the earlier.
    got = census("--animation")
    wanted = {"total": "10", "frames": 2, "tables": [
        {"id": 0, "label": "the colour table", "counts": ["0", "4", "2", "2"],
         "positions": [[], [[0, 0, 0], [1, 0, 0], [0, 1, 0], [2, 1, 0]], [[2, 0, 0], [3, 0, 0]],
                       [[1, 1, 0], [3, 1, 0]]]},
        {"id": 1, "label": "frame 2's own colour table", "counts": ["1", "1", "0", "0"],
         "positions": [[[3, 1, 1]], [[2, 1, 1]], [], []]}],
        "view": [1, 1, 2, 2, 1, 3, 1, 0], "ids": [0, 0, 0, 0, 0, 0, 1, 1]}
    if got != wanted:
        fail(f"an animation's census: {got}")
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("all reader checks passed")


if __name__ == "__main__":
    main()
