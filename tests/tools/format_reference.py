#!/usr/bin/python3
"""What another program reads in an indexed picture, as the page's readers
must: the size, the colour table, each frame's place and the indices of
its pixels (as a count per index and a SHA-1 of the indices row by row).
PCX, PNG and BMP are read by Pillow; GIF's frames are decoded by Pillow's own
GIF decoder, each with the table its block names; ILBM and PBM by netpbm's
ilbmtoppm, whose colours are mapped back to indices through the colour table
it reads (so the fixtures' tables hold distinct colours).

    format_reference.py FILE...     one JSON line a file
"""
import hashlib
import io
import json
import subprocess
import sys

from PIL import Image


def frame(left, top, width, height, table, raster):
    counts = {}
    for v in raster:
        counts[v] = counts.get(v, 0) + 1
    return {"left": left, "top": top, "width": width, "height": height, "table": table,
            "counts": {str(k): counts[k] for k in sorted(counts)},
            "sha1": hashlib.sha1(bytes(raster)).hexdigest()}


def rgb_table(palette):
    """Pillow's palette as 8-bit RGB triples, however the file stored it."""
    raw = palette.palette
    if palette.rawmode in ("BGRX", "BGR"):
        step = len(palette.rawmode)
        raw = b"".join(bytes((raw[i + 2], raw[i + 1], raw[i])) for i in range(0, len(raw) - step + 1, step))
    return bytes(raw)


def pillow(path, fmt):
    im = Image.open(path)
    if im.format != fmt or im.mode != "P":
        raise SystemExit(f"{path}: Pillow reads {im.format} {im.mode}, not an indexed {fmt}")
    table = rgb_table(im.palette)
    if fmt == "BMP":
        # Pillow reads an OS/2 table of 2^bits entries even where the
        # pixels begin sooner (netpbm writes only the colours used).
        data = open(path, "rb").read(30)
        offset, size = int.from_bytes(data[10:14], "little"), int.from_bytes(data[14:18], "little")
        room = (offset - 14 - size) // (3 if size == 12 else 4)
        if 0 < room < len(table) // 3:
            table = table[: room * 3]
    alpha = None
    if fmt == "PNG" and isinstance(im.info.get("transparency"), bytes):
        alpha = (im.info["transparency"] + b"\xff" * 256)[: len(table) // 3].hex()
    elif fmt == "PNG" and isinstance(im.info.get("transparency"), int):
        a = bytearray(b"\xff" * (len(table) // 3))
        a[im.info["transparency"]] = 0
        alpha = a.hex()
    im.load()
    w, h = im.size
    return {"format": fmt, "width": w, "height": h, "entries": len(table) // 3, "table": table.hex(),
            "alpha": alpha, "tables": [], "frames": [frame(0, 0, w, h, 0, im.tobytes())]}


def gif_blocks(data, at):
    """The data of the sub-blocks from at, and the offset past them."""
    out = bytearray()
    while data[at]:
        out += data[at + 1 : at + 1 + data[at]]
        at += 1 + data[at]
    return bytes(out), at + 1


def gif(path):
    data = open(path, "rb").read()
    w, h, flags = data[6] | data[7] << 8, data[8] | data[9] << 8, data[10]
    at, table = 13, b""
    if flags & 0x80:
        size = 3 << ((flags & 7) + 1)
        table, at = data[at : at + size], at + size
    result = {"format": "GIF", "width": w, "height": h, "alpha": None, "tables": [], "frames": []}
    while at < len(data) and data[at] != 0x3B:
        if data[at] == 0x21:
            _, at = gif_blocks(data, at + 2)
            continue
        assert data[at] == 0x2C, (path, at)
        d = data[at + 1 : at + 10]
        left, top, fw, fh, ff = d[0] | d[1] << 8, d[2] | d[3] << 8, d[4] | d[5] << 8, d[6] | d[7] << 8, d[8]
        at += 10
        table_id = 0
        if ff & 0x80:
            size = 3 << ((ff & 7) + 1)
            local, at = data[at : at + size], at + size
            if not table and not result["frames"]:
                table = local
            else:
                table_id = len(result["tables"]) + 1
                result["tables"].append({"id": table_id, "entries": size // 3, "table": local.hex()})
        bits = data[at]
        # Pillow's decoder takes the sub-blocks as they are, lengths and all.
        start = at + 1
        _, at = gif_blocks(data, start)
        lzw = data[start:at]
        im = Image.new("L", (fw, fh))
        decoder = Image._getdecoder("L", "gif", (bits, bool(ff & 0x40), -1))
        decoder.setimage(im.im, (0, 0, fw, fh))
        decoder.decode(lzw)
        # The screen clips a frame that reaches past it.
        cw, ch = max(0, min(fw, w - left)), max(0, min(fh, h - top))
        raster = im.crop((0, 0, cw, ch)).tobytes()
        result["frames"].append(frame(left, top, cw, ch, table_id, raster))
    result["entries"], result["table"] = len(table) // 3, table.hex()
    return result


def ilbm(path):
    data = open(path, "rb").read()
    fmt = "PBM" if data[8:12] == b"PBM " else "ILBM"
    pixels = subprocess.run(["ilbmtoppm", path], capture_output=True, check=True).stdout
    cmap = subprocess.run(["ilbmtoppm", "-cmaponly", path], capture_output=True, check=True).stdout
    im = Image.open(io.BytesIO(pixels)).convert("RGB")
    table = Image.open(io.BytesIO(cmap)).convert("RGB").tobytes()
    colours = [table[i : i + 3] for i in range(0, len(table), 3)]
    index = {c: i for i, c in enumerate(colours)}
    if len(index) != len(colours):
        raise SystemExit(f"{path}: its colour table repeats a colour; indices cannot be told apart")
    raw = im.tobytes()
    raster = bytes(index[raw[i : i + 3]] for i in range(0, len(raw), 3))
    w, h = im.size
    return {"format": fmt, "width": w, "height": h, "entries": len(colours), "table": table.hex(),
            "alpha": None, "tables": [], "frames": [frame(0, 0, w, h, 0, raster)]}


def reference(path):
    head = open(path, "rb").read(12)
    if head.startswith(b"\x0a"):
        return pillow(path, "PCX")
    if head.startswith(b"\x89PNG"):
        return pillow(path, "PNG")
    if head.startswith(b"BM"):
        return pillow(path, "BMP")
    if head.startswith(b"GIF8"):
        return gif(path)
    if head.startswith(b"FORM"):
        return ilbm(path)
    raise SystemExit(f"{path}: not a picture this tool reads")


if __name__ == "__main__":
    for p in sys.argv[1:]:
        print(json.dumps(reference(p), sort_keys=True))
