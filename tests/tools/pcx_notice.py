#!/usr/bin/env python3
"""An independent model of the notice for a file that is not a 256-colour
PCX image, from the words the program and the page share.

    pcx_notice.py FILE          prints the notice, or nothing for a 256-colour PCX
    pcx_notice.py --short FILE  the same for a file refused as too short for a
                                colour table (no byte stands before one)
"""
import os
import sys

SAVE = "Save the picture as a 256-colour PCX (8 bits, one plane) and use that file."
SIGNATURES = [
    (b"\x89PNG\r\n\x1a\n", "it is a PNG image"),
    (b"GIF87a", "it is a GIF image"),
    (b"GIF89a", "it is a GIF image"),
    (b"BM", "it is a BMP image"),
    (b"\xff\xd8\xff", "it is a JPEG image"),
]
NAMED = {
    (8, 3): "it is a 24-bit colour PCX (3 planes of 8 bits)",
    (8, 4): "it is a 32-bit colour PCX (4 planes of 8 bits)",
    (1, 4): "it is a 16-colour PCX (4 planes of 1 bit)",
    (1, 1): "it is a black-and-white PCX (1 plane of 1 bit)",
}


def cause(head, marker):
    if len(head) < 128:
        return "it is too short to be a PCX image"
    if head[0] != 0x0A:
        for signature, what in SIGNATURES:
            if head.startswith(signature):
                return what
        if head[:4] == b"FORM" and head[8:12] in (b"ILBM", b"PBM "):
            return "it is an IFF (LBM) image"
        return "it does not begin as a PCX image does"
    bits, planes = head[3], head[65]
    if (bits, planes) in NAMED:
        return NAMED[(bits, planes)]
    if (bits, planes) != (8, 1):
        return "it is a PCX of %d plane%s of %d bit%s" % (
            planes, "" if planes == 1 else "s", bits, "" if bits == 1 else "s")
    if marker != 0x0C:
        return "it has no 256-colour table at its end"
    return None


def notice(path, short=False):
    with open(path, "rb") as f:
        head = f.read(128)
        size = os.fstat(f.fileno()).st_size
        marker = None
        if not short and size >= 769:
            f.seek(size - 769)
            marker = f.read(1)[0]
    what = cause(head, marker)
    return "" if what is None else "This file does not look like a 256-colour PCX image: %s. %s" % (
        what, SAVE)


if __name__ == "__main__":
    short = sys.argv[1] == "--short"
    text = notice(sys.argv[-1], short)
    if text:
        print(text)
