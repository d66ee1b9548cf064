#!/usr/bin/env python3
"""Turns a bitmap font of 8x16 glyphs in code page 437 into a C++ header for
the web page's screen: an X11 PCF font whose charset is IBM 437 (Terminus
Font's ter-u16n_ibm437.pcf.gz), or a PSF console font whose Unicode table
says code page 437.

    font_header.py FONT.pcf[.gz]|FONT.psf[.gz] OUT.h

A font in another code page (Latin-1, say) is refused instead of drawing
wrong boxes.
"""
import gzip
import os
import struct
import sys

# What code page 437 shows for the control bytes and 0x7F.
LOW_GLYPHS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DEL_GLYPH = "⌂"
WIDTH, HEIGHT = 8, 16


def cp437(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return DEL_GLYPH
    return bytes([byte]).decode("cp437")


def fail(text):
    raise SystemExit("font_header: " + text)


def read_psf(data):
    """256 glyphs of 16 rows from a PSF 1 or 2 font of 8x16."""
    table = None
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        width, count, start, size = 8, 512 if mode & 1 else 256, 4, height
        if mode & 6:
            end = start + count * size
            words = struct.unpack("<%dH" % ((len(data) - end) // 2), data[end:])
            table, current = [], set()
            for w in words:
                if w == 0xFFFF:
                    table.append(current)
                    current = set()
                elif w != 0xFFFE:
                    current.add(w)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, start, flags, count, size, height, width = struct.unpack("<7I", data[4:32])
        if flags & 1:
            rest = data[start + count * size:]
            table = [{ord(c) for c in e.split(b"\xfe")[0].decode("utf-8", "replace")}
                     for e in rest.split(b"\xff")[:count]]
    else:
        fail("not a PSF font")
    if (width, height) != (WIDTH, HEIGHT) or count < 256:
        fail(f"the font is {width}x{height} with {count} glyphs, not 256 of 8x16")
    if table is not None:
        wrong = [i for i in range(1, 256) if ord(cp437(i)) not in table[i]]
        if wrong:
            fail(f"the font is not in code page 437 order (first mismatch at 0x{wrong[0]:02X})")
    return [data[start + i * size:start + (i + 1) * size] for i in range(256)]


# PCF's tables, by type.
PCF_PROPERTIES, PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS = 1, 4, 8, 32


def read_pcf(data):
    """256 glyphs of 16 rows, each placed in the 8x16 cell by its metrics."""
    count, = struct.unpack("<I", data[4:8])
    tables = {}
    for i in range(count):
        kind, form, size, offset = struct.unpack("<4I", data[8 + 16 * i:24 + 16 * i])
        tables[kind] = (form, offset)

    def table(kind):
        if kind not in tables:
            fail(f"the PCF font has no table {kind}")
        form, offset = tables[kind]
        order = ">" if form & 4 else "<"
        return form, offset + 4, order

    form, at, e = table(PCF_PROPERTIES)
    n, = struct.unpack(e + "I", data[at:at + 4])
    props = [struct.unpack(e + "IBI", data[at + 4 + 9 * i:at + 13 + 9 * i]) for i in range(n)]
    strings = at + 4 + 9 * n + (4 - n % 4) % 4 + 4

    def string(offset):
        return data[strings + offset:data.index(b"\0", strings + offset)].decode()
    properties = {string(name): string(value) if is_string else value
                  for name, is_string, value in props}
    charset = (properties.get("CHARSET_REGISTRY", ""), properties.get("CHARSET_ENCODING", ""))
    if charset not in (("IBM", "437"), ("IBM", "CP437")):
        fail(f"the PCF font's charset is {'-'.join(charset)}, not IBM-437")
    ascent = properties.get("FONT_ASCENT")

    form, at, e = table(PCF_METRICS)
    if form & 0x100:  # compressed: bytes biased by 0x80
        n, = struct.unpack(e + "H", data[at:at + 2])
        metrics = [tuple(b - 0x80 for b in data[at + 2 + 5 * i:at + 7 + 5 * i]) for i in range(n)]
    else:
        n, = struct.unpack(e + "I", data[at:at + 4])
        metrics = [struct.unpack(e + "5h", data[at + 4 + 12 * i:at + 14 + 12 * i]) for i in range(n)]

    form, at, e = table(PCF_BITMAPS)
    pad = 1 << (form & 3)
    msb_bits = bool(form & 8)
    n, = struct.unpack(e + "I", data[at:at + 4])
    offsets = struct.unpack(e + "%dI" % n, data[at + 4:at + 4 + 4 * n])
    bitmaps = at + 4 + 4 * n + 16

    form, at, e = table(PCF_BDF_ENCODINGS)
    min2, max2, min1, max1, default = struct.unpack(e + "5H", data[at:at + 10])
    if (min1, max1) != (0, 0) or min2 > 0 or max2 < 255:
        fail("the PCF font does not encode the bytes 0 to 255")
    indices = struct.unpack(e + "%dH" % (max2 - min2 + 1), data[at + 10:at + 12 + 2 * (max2 - min2)])
    if ascent is None:
        ascent = max(m[3] for m in metrics)

    glyphs = []
    for code in range(256):
        index = indices[code - min2]
        # Terminus has no 07h (a bullet) and 0Eh (two quavers); the program
        # draws neither, and they stay blank.
        if index == 0xFFFF and code < 0x20:
            glyphs.append(bytes(HEIGHT))
            continue
        if index == 0xFFFF:
            fail(f"the PCF font has no glyph for 0x{code:02X}")
        left, right, width, up, down = metrics[index]
        if width != WIDTH:
            fail(f"glyph 0x{code:02X} is {width} wide, not {WIDTH}")
        stride = ((right - left + 7) // 8 + pad - 1) // pad * pad
        cell = bytearray(HEIGHT)
        for r in range(up + down):
            y = ascent - up + r
            row = data[bitmaps + offsets[index] + r * stride:][:stride]
            for c in range(right - left):
                byte = row[c // 8]
                on = byte & (0x80 >> (c % 8)) if msb_bits else byte & (1 << (c % 8))
                x = left + c
                if on and 0 <= y < HEIGHT and 0 <= x < WIDTH:
                    cell[y] |= 0x80 >> x
        glyphs.append(bytes(cell))
    return glyphs


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: font_header.py FONT.pcf[.gz]|FONT.psf[.gz] OUT.h")
    source, out = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    glyphs = read_pcf(data) if data[:4] == b"\x01fcp" else read_psf(data)
    lines = [
        "// Generated by font_header.py from " + source.rsplit("/", 1)[-1] + "; do not edit.",
        "#pragma once",
        "#include <stdint.h>",
        "",
        "// Code page 437, 16 rows of 8 pixels per character, the top row first",
        "// and the leftmost pixel in bit 7.",
        "inline constexpr uint8_t cp437_font[256][16] = {",
    ]
    for glyph in glyphs:
        lines.append("    {" + ", ".join("0x%02X" % b for b in glyph) + "},")
    lines.append("};")
    with open(out + ".part", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
