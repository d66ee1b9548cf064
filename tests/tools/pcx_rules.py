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


def scan(data):
    """The scan as the program runs it: the used indices in the order first
    met (0 first), the final counter, the counter of the last progress
    report (None without items) and the total. An item is reported with the
    counter after all of its pixels but the last (at its start for a run of
    0 or 1)."""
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
    last_report = None
    pos = 128
    while pos < len(data):
        b = data[pos]
        pos += 1
        length, value = 1, b
        if b >= 0xC0:
            if pos >= len(data):
                break
            length, value = b - 0xC0, data[pos]
            pos += 1
        # Padding is skipped only when the whole item lies in it.
        in_padding = False
        if line:
            col = counter % line
            in_padding = col >= width and col + length <= line
        if not in_padding and value not in used:
            used.append(value)
        last_report = counter + max(length - 1, 0)
        counter += length
        if counter >= total:
            break
    return used, counter, last_report, total


def used_indices(data):
    """The used indices in the order first met (0 first), and the final counter."""
    used, counter, _, _ = scan(data)
    return used, counter


def progress_cells(data):
    """The progress bar's filled cells (of 62) as the last report left it."""
    _, _, last_report, total = scan(data)
    if last_report is None or total <= 0:
        return 0
    return min(62, 63 * last_report // total)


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
