#!/usr/bin/env python3
"""Draws, from the layout rules alone, the screen a run shows at its key
wait, and writes it as a golden file for the terminal tests.

    make_screens.py IMAGE NAME colour|mono > GOLDEN

IMAGE is the PCX file, NAME the argument the run is given. The file holds
25 rows of characters (code page 437 shown as Unicode), then 25 rows of
attributes, two hex digits a cell.
"""
import os
import struct
import sys

# The scan's rules are written once, beside the other test tools.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pcx_rules  # noqa: E402
from pcx_rules import s16  # noqa: E402

# The program's own words for the notice on the top bar.
NOTICE = "Finds the palette entries a 256-colour PCX image really uses"

CP437 = (
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    + "".join(chr(c) for c in range(0x20, 0x7F))
    + "⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"
)
assert len(CP437) == 256


class Screen:
    def __init__(self, mono):
        self.mono = mono
        self.chars = [[0x20] * 81 for _ in range(26)]
        self.attrs = [[0x07] * 81 for _ in range(26)]
        self.console = 0x07  # the console library's attribute

    def attribute(self, fg, bg):
        if not self.mono:
            return bg * 16 + fg
        return 0x70 if fg in (11, 15) and bg == 3 else 0x07

    def put(self, column, row, text, attr):
        """Direct printing: runs on into the next row."""
        at = (row - 1) * 80 + column - 1
        for ch in text:
            r, c = divmod(at, 80)
            self.chars[r + 1][c + 1] = ch
            self.attrs[r + 1][c + 1] = attr
            at += 1

    def print_at(self, column, row, fg, bg, text):
        self.put(column, row, codes(text), self.attribute(fg, bg))

    def shade(self, column, row):
        if 1 <= column <= 80 and 1 <= row <= 25:
            self.attrs[row][column] = 0x08

    def coded(self, column, row, pieces):
        """A coded line: (attribute, text) pieces; in mode 7 the codes are
        skipped and the console's attribute stays."""
        at = column
        for attr, text in pieces:
            if not self.mono:
                self.console = attr
            self.put(at, row, codes(text), self.console)
            at += len(text)


def codes(text):
    return [ord(c) if isinstance(c, str) else c for c in text] if isinstance(text, str) else list(text)


def s8(v):
    return v - 256 if v >= 128 else v


def draw(image, name, mono):
    data = open(image, "rb").read()
    header = data[:128].ljust(128, b"\0")
    count = len(pcx_rules.used_indices(data)[0])
    cells = pcx_rules.progress_cells(data)
    stem = name.split(".")[0]
    pcx_name, pal_name = (stem + ".PCX").upper(), (stem + ".PAL").upper()
    s = Screen(mono)
    # The frame: bars over a crosshatch.
    s.print_at(1, 1, 15, 1, " " * 80)
    s.print_at(3, 1, 14, 1, NOTICE)
    for row in range(2, 25):
        s.print_at(1, row, 7, 0, [0xC5] * 80)
    s.print_at(1, 25, 15, 1, " " * 80)
    s.print_at(3, 25, 14, 1, codes("TINVEX ") + [0xF0] + codes(" Palette Optimizer for NEOPAINT (Create a %s)" % pal_name))
    # The title window (7, 6)-(72, 21).
    x1, y1, x2, y2, w = 7, 6, 72, 21, 64
    s.print_at(x1, y1, 9, 1, [0xDB] + [0xDF] * w + [0xDB])
    s.print_at(x1 + 1, y1 + 1, 9, 1, " " * w)
    s.print_at(x1, y1 + 1, 9, 1, [0xDB])
    s.print_at(x2, y1 + 1, 9, 1, [0xDB])
    s.print_at(x1, y1 + 2, 9, 1, [0xDB] + [0xDC] * w + [0xDB])
    title = "TINVEX"
    s.print_at(x1 + (x2 - x1 + 1 - len(title)) // 2, y1 + 1, 15, 1, title)
    for row in range(y1 + 3, y2):
        s.print_at(x1 + 1, row, 15, 3, " " * w)
    for row in range(y1 + 3, y2):
        s.print_at(x1, row, 9, 3, [0xDB])
        s.print_at(x2, row, 9, 3, [0xDB])
    s.print_at(x1, y2, 9, 3, [0xDB] + [0xDC] * w + [0xDB])
    for column in range(x1 + 1, x2 + 3):
        s.shade(column, y2 + 1)
    for column in (x2 + 1, x2 + 2):
        for row in range(y1 + 1, y2 + 1):
            s.shade(column, row)
    # The header values.
    version, encoding, nplanes = s8(header[1]), s8(header[2]), s8(header[65])
    xmax, ymax = struct.unpack_from("<hh", header, 8)
    s.print_at(10, 10, 15, 3, "PCX Informations for %s" % pcx_name)
    for row, label in ((12, "Version"), (13, "Encoding"), (14, "Resolution"), (15, "Color")):
        s.print_at(10, row, 1, 3, label)
    s.print_at(22, 12, 0, 3, "%d" % version)
    s.print_at(22, 13, 0, 3, "%d" % encoding)
    s.print_at(22, 14, 0, 3, "%dx%d" % (s16(xmax + 1), s16(ymax + 1)))
    s.print_at(22, 15, 0, 3, "%d" % nplanes)
    s.print_at(8, 17, 9, 3, [0xDC] * 64)
    s.print_at(9, 19, 0, 3, codes("0") + [0xFA] * 28 + codes("50") + [0xFA] * 28 + codes("100"))
    # The progress bar as the scan left it.
    for i in range(cells):
        s.print_at(9 + i, 20, 12, 0, [0xDB])
    # The result box (25, 9)-(55, 14): a bevel in white and dark grey.
    x1, y1, x2, y2 = 25, 9, 55, 14
    n, m = x2 - x1 + 1, x2 - x1 + 5
    s.coded(x1 - 1, y1 - 1, [(0x7F, [0xDF] * m)])
    s.coded(x1 - 1, y1, [(0x78, [0x20, 0xDA]), (0x7F, [0xC4] * n + [0xBF, 0x20])])
    for row in range(y1 + 1, y2):
        s.coded(x1 - 1, row, [(0x78, [0x20, 0xB3] + [0x20] * n), (0x7F, [0xB3, 0x20])])
    s.coded(x1 - 1, y2, [(0x78, [0x20, 0xC0] + [0xC4] * n), (0x7F, [0xD9, 0x20])])
    s.coded(x1 - 1, y2 + 1, [(0x78, [0xDC] * m)])
    for column in range(x1, x2 + 4):
        s.shade(column, y2 + 2)
    for row in range(y1, y2 + 3):
        s.shade(x2 + 4, row)
    share = 100 - (count * 100) // 256
    s.print_at(27, 11, 15, 7, "%d/256 used, %d%% optimized" % (count - 1, share))
    s.print_at(27, 13, 14, 7, "Done, Press a key!")
    return s


def main():
    image, name, mode = sys.argv[1:4]
    s = draw(image, name, mode == "mono")
    out = sys.stdout
    out.write("# %s at the key wait, %s (mode %d): 25 rows of characters, then their\n"
              % (name, "monochrome" if mode == "mono" else "colour", 7 if mode == "mono" else 3))
    out.write("# attributes, two hex digits a cell. Made by make_screens.py from the layout rules.\n")
    for row in range(1, 26):
        out.write("".join(CP437[s.chars[row][c]] for c in range(1, 81)) + "\n")
    for row in range(1, 26):
        out.write("".join("%02X" % s.attrs[row][c] for c in range(1, 81)) + "\n")


if __name__ == "__main__":
    main()
