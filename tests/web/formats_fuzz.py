#!/usr/bin/python3
"""Random indexed pictures for the readers' differential test: random
sizes, depths, tables, interlacing, run-length data, planes and masks,
compressed or not, written by Pillow, ImageMagick, netpbm or (for the forms
no encoder here writes) tests/tools/format_writers.py, each with what
Pillow or netpbm read in it (tests/tools/format_reference.py).

    formats_fuzz.py SEED COUNT FOLDER    one JSON line a case: {"file", "reference"}
"""
import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import format_reference  # noqa: E402
import format_writers  # noqa: E402
from PIL import Image  # noqa: E402


def picture(rnd, width, height, entries):
    """Rows of indices below entries, in runs of random length."""
    rows = []
    for _ in range(height):
        r = []
        while len(r) < width:
            r += [rnd.randrange(entries)] * rnd.choice([1, 1, 2, 3, 8, 40])
        rows.append(r[:width])
    return rows


def colours(rnd, n):
    return [((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in rnd.sample(range(1 << 24), n)]


def ppm(rows, table):
    h, w = len(rows), len(rows[0])
    return b"P6\n%d %d\n255\n" % (w, h) + b"".join(bytes(table[v]) for r in rows for v in r)


def run(command, data):
    return subprocess.run(command, input=data, capture_output=True, check=True).stdout


def indexed_image(rows, table):
    im = Image.new("P", (len(rows[0]), len(rows)))
    im.putdata([v for r in rows for v in r])
    im.putpalette([c for rgb in table for c in rgb])
    return im


def make(rnd, path):
    """One random picture at path (its extension is chosen here); gives the path."""
    kind = rnd.choice(["png", "pnmpng", "pnmpng", "gif", "gif", "bmp", "pnmbmp", "imrle", "rle", "plainbmp",
                       "ilbm", "ilbm", "maskilbm", "pbm"])
    w, h = rnd.randrange(1, 81), rnd.randrange(1, 61)
    if kind == "png":
        bits = rnd.choice([1, 2, 4, 8])
        n = rnd.randrange(1, (1 << bits) + 1)
        table = colours(rnd, n)
        im = indexed_image(picture(rnd, w, h, n), table)
        extra = {"transparency": bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, n + 1)))} if rnd.random() < 0.3 else {}
        im.save(path + ".png", bits=bits, interlace=rnd.random() < 0.5, compress_level=rnd.randrange(10),
                optimize=rnd.random() < 0.3, **extra)
        return path + ".png"
    if kind == "pnmpng":
        n = rnd.randrange(1, 257)
        data = ppm(picture(rnd, w, h, n), colours(rnd, n))
        # Its row filters, which Pillow and ImageMagick never use on a palette.
        command = ["pnmtopng", rnd.choice(["-nofilter", "-sub", "-up", "-avg", "-paeth"])]
        out = run(command + (["-interlace"] if rnd.random() < 0.5 else []), data)
        open(path + ".png", "wb").write(out)
        if Image.open(path + ".png").mode != "P":
            os.remove(path + ".png")
            return make(rnd, path)
        return path + ".png"
    if kind == "gif":
        frames = []
        for _ in range(rnd.choice([1, 1, 2, 4])):
            n = rnd.randrange(2, 257)
            frames.append(indexed_image(picture(rnd, w, h, n), colours(rnd, n)))
        frames[0].save(path + ".gif", save_all=True, append_images=frames[1:], interlace=rnd.random() < 0.5,
                       optimize=rnd.random() < 0.3, duration=50)
        return path + ".gif"
    if kind == "bmp":
        n = rnd.randrange(1, 257)
        indexed_image(picture(rnd, w, h, n), colours(rnd, n)).save(path + ".bmp")
        return path + ".bmp"
    if kind == "pnmbmp":
        bpp = rnd.choice([1, 4, 8])
        n = rnd.randrange(1, (1 << bpp) + 1)
        data = ppm(picture(rnd, w, h, n), colours(rnd, n))
        open(path + ".bmp", "wb").write(run(["ppmtobmp", "-bpp", str(bpp)] + (["-os2"] if rnd.random() < 0.4 else []), data))
        return path + ".bmp"
    if kind == "imrle":
        n = rnd.randrange(2, 257)
        data = ppm(picture(rnd, w, h, n), colours(rnd, n))
        open(path + ".bmp", "wb").write(run(["convert", "ppm:-", "-type", "Palette", "-compress", "RLE", "BMP3:-"], data))
        if Image.open(path + ".bmp").mode != "P":
            os.remove(path + ".bmp")
            return make(rnd, path)
        return path + ".bmp"
    if kind == "rle":
        bits = rnd.choice([4, 8])
        n = rnd.randrange(1, (1 << bits) + 1)
        data = format_writers.bmp(w, h, picture(rnd, w, h, n), colours(rnd, n), bits, compression=1 if bits == 8 else 2,
                                  rnd=rnd)
        open(path + ".bmp", "wb").write(data)
        return path + ".bmp"
    if kind == "plainbmp":
        bits = rnd.choice([1, 4, 8])
        n = rnd.randrange(1, (1 << bits) + 1)
        data = format_writers.bmp(w, h, picture(rnd, w, h, n), colours(rnd, n), bits, header=rnd.choice([12, 40, 108, 124]),
                                  top_down=rnd.random() < 0.5)
        open(path + ".bmp", "wb").write(data)
        return path + ".bmp"
    if kind in ("ilbm", "maskilbm"):
        n = rnd.randrange(1, 257)
        mask = kind == "maskilbm"
        if mask:
            w = min(w, 17)
        data = ppm(picture(rnd, w, h, n), colours(rnd, n))
        command = ["ppmtoilbm", "-maxplanes", "8"] + (["-nocompress"] if rnd.random() < 0.3 else [])
        command += ["-mmethod", "maskplane"] if mask else []
        open(path + ".ilbm", "wb").write(run(command, data))
        return path + ".ilbm"
    n = rnd.randrange(1, 257)
    if rnd.random() < 0.5:
        # Deluxe Paint's PBM at an even width: netpbm reads PBM rows
        # unpadded, while IFF (and so our reader) pads them to even.
        w += w & 1
        data = format_writers.pbm(w, h, picture(rnd, w, h, n), colours(rnd, n), packed=rnd.random() < 0.7)
    else:
        planes = rnd.randrange(1, 9)
        n = rnd.randrange(1, (1 << planes) + 1)
        data = format_writers.ilbm_masked(w, h, picture(rnd, w, h, n), colours(rnd, n), planes, packed=rnd.random() < 0.7)
    open(path + ".lbm", "wb").write(data)
    return path + ".lbm"


def main():
    seed, count, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    for k in range(count):
        rnd = random.Random(seed * 100003 + k)
        path = make(rnd, os.path.join(folder, f"case{k}"))
        print(json.dumps({"file": path, "reference": format_reference.reference(path)}), flush=True)


if __name__ == "__main__":
    main()
