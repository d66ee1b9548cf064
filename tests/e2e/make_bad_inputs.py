#!/usr/bin/env python3
"""Writes the inputs of bad_inputs.sh into a folder: files that are not what
their name says, cut short, or whose header claims what the data is not.

    make_bad_inputs.py FOLDER ROOT
"""
import io
import random
import struct
import sys
import zlib

out, root = sys.argv[1], sys.argv[2]
rnd = random.Random(1994)


def header(xmax, ymax, bpl=0, planes=1):
    """A header with the fields as given, raw: xmax and ymax are the 16-bit
    words stored, so -1 is 0xFFFF."""
    h = bytearray(128)
    h[0:4] = b"\x0a\x05\x01\x08"
    struct.pack_into("<hh", h, 8, xmax, ymax)
    h[65] = planes
    struct.pack_into("<H", h, 66, bpl)
    return bytes(h)


def table(seed):
    """A colour table whose entries differ, so a wrong index shows."""
    return b"\x0c" + bytes((i * 7 + seed) & 0xFF for i in range(768))


def quiet_table():
    """A colour table for files whose scan runs into it: its bytes are
    single pixels of values the data already has, so any stray value the
    scan notes at the end of the file shows."""
    return bytes(1 + (i * 7) % 0x30 for i in range(768))


def write(name, data):
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)


def pixels(count, low=1, high=0x30):
    """Single-pixel bytes cycling low..high (no run markers)."""
    return bytes(low + i % (high - low + 1) for i in range(count))


sunset = open(f"{root}/examples/sunset.pcx", "rb").read()

# Cut short: the header claims the whole picture, the data stops early.
write("cut.pcx", sunset[:3000])
# Cut just behind a run marker: the file's last byte is a marker.
markers, i = [], 128
while i < len(sunset):
    if sunset[i] >= 0xC0:
        markers.append(i)
        i += 1
    i += 1
at = next(m for m in markers if m > 2000)
write("cutmark.pcx", sunset[: at + 1])

# Too short for a colour table; exactly long enough.
write("empty.pcx", b"")
write("one.pcx", b"\x0a")
write("short.pcx", sunset[:767])
write("exact.pcx", header(15, 15) + pixels(640, 2, 0x40))

# Sizes at the edges of 16 bits: 32767 + 1 wraps to -32768.
data = pixels(1500) + quiet_table()
write("huge.pcx", header(32767, 32767) + data)
write("hugeodd.pcx", header(32766, 32766) + data)
write("hugepad.pcx", header(32766, 32766, bpl=65535) + data)
# A real image above 34,087,042 pixels: the progress needs its 64-bit product.
runs = bytearray()
for i in range(8000 * 8000 // 63 + 1):
    runs += bytes([0xFF, 1 + i % 200])
write("big.pcx", header(7999, 7999, bpl=8000) + bytes(runs) + table(5))

# Zero and negative sizes: the first item is still read, and only it.
first = bytes([0xC0, 9, 0xC3, 7, 0x21, 0x22]) + pixels(200) + table(11)
write("zerow.pcx", header(-1, 9) + first)
write("zeroh.pcx", header(9, -1, bpl=12) + first)
write("negw.pcx", header(-5, 3) + first)
write("negboth.pcx", header(-3, -3) + first)  # -2 x -2 counts 4 pixels
write("wrapw.pcx", header(32767, 0) + first)
write("minw.pcx", header(-32768, 5) + first)

# Run markers at the very end of the file, with the counter short of the
# total: a marker with no value byte, a zero-length one, a whole run.
body = pixels(900)
write("endmark.pcx", header(63, 63, bpl=64) + body + b"\xc5")
write("endzero.pcx", header(63, 63, bpl=64) + body + b"\xc0")
write("endrun.pcx", header(63, 63, bpl=64) + body + b"\xff\xee")

# Markers whose value byte sits at a power-of-two offset of the file, where
# a buffered reader refills; each value appears nowhere else.
data = bytearray(pixels(300000 - 128, 1, 0x60))
for n, offset in enumerate([512, 1024, 4096, 8192, 16384, 32768, 65536, 131072, 262144]):
    data[offset - 1 - 128] = 0xC3
    data[offset - 128] = 0xC0 + n
write("bounds.pcx", header(999, 999) + bytes(data) + quiet_table())
# The file ends on a marker at such an offset.
write("boundend.pcx", header(999, 999) + bytes(data[: 131072 - 128 - 1]) + b"\xc2")


# The scan stops at the total: the bytes behind the last item, values of
# their own, are never read. After the progress bar's last cell (at 62/63
# of a total of 63 k) k - 1 pixels remain: one of these eight totals ends
# where a reader taking eight bytes at a time ends a step.
after = bytes(range(0xB0, 0xC0))
for j in range(8):
    total = 63 * (97 + j)
    write(f"stop{j}.pcx", header(total - 1, 0) + pixels(total) + after + quiet_table())
# A last run that passes the total is counted whole, and nothing after it.
write("overshoot.pcx", header(99, 0) + pixels(97) + b"\xc5\x33" + after + quiet_table())

# A PNG renamed: made by hand, no library needed.
def png(width, height, noise):
    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    rows = b"".join(b"\0" + bytes(rnd.randrange(256) if noise else 80 for _ in range(width * 3)) for _ in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


write("png.pcx", png(32, 32, True))
write("tinypng.pcx", png(4, 4, False))
# A long file of zero bytes: every byte a pixel of value 0.
write("zeros.pcx", bytes(5000))

# A 24-bit PCX (three planes) and a JPEG, both from Pillow.
try:
    from PIL import Image
except ImportError:
    sys.exit("make_bad_inputs.py: Pillow is missing (Debian package python3-pil)")
im = Image.new("RGB", (45, 30))
im.putdata([(x * 5, y * 8, (x * y) & 0xFF) for y in range(30) for x in range(45)])
im.save(f"{out}/rgb.pcx")
buffer = io.BytesIO()
im.save(buffer, "JPEG", quality=90)
write("jpeg.pcx", buffer.getvalue())

# A hand-made three-plane image: the scan takes the planes for pixels.
write("planes.pcx", header(7, 3, bpl=8, planes=3) + bytes([0xC8, 10, 0xC8, 20, 0xC8, 30] * 4) + table(23))

# A small good image for the name and descriptor cases.
write("good.pcx", header(9, 1) + bytes([0xC4, 3, 5, 6, 0xC4, 7, 0xC1, 0xC9, 0xC8, 2]) + table(29))

# Mutants of the fixtures and the sample, with the palette file the rules
# give for each (none for those too short to hold a colour table).
sys.path.insert(0, f"{root}/tests/tools")
import glob
import os

import pcx_rules

seeds = [open(p, "rb").read() for p in sorted(glob.glob(f"{root}/tests/fixtures/*.pcx"))] + [sunset]
edges = [0, 1, 2, 63, 64, 255, 256, 0x7FFE, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF]


def mutate(data):
    data = bytearray(data)
    for _ in range(rnd.randrange(1, 4)):
        kind = rnd.randrange(7)
        if kind == 0:  # a header size or line length at an edge
            at = rnd.choice([8, 10, 66])
            struct.pack_into("<H", data, at, rnd.choice(edges) if rnd.random() < 0.7 else rnd.randrange(0x10000))
        elif kind == 1:  # flip some bytes of the data
            for _ in range(rnd.randrange(1, 20)):
                data[rnd.randrange(128, len(data))] = rnd.randrange(256)
        elif kind == 2:  # cut the file
            del data[rnd.randrange(129, len(data)) :]
        elif kind == 3:  # run markers, zero-length ones among them
            at = rnd.randrange(128, len(data))
            data[at:at] = bytes(rnd.choice([0xC0, 0xC1, 0xFF, rnd.randrange(0xC0, 0x100)]) for _ in range(rnd.randrange(1, 6)))
        elif kind == 4:  # a stretch copied elsewhere
            a = rnd.randrange(128, len(data))
            b = min(len(data), a + rnd.randrange(1, 300))
            at = rnd.randrange(128, len(data))
            data[at:at] = data[a:b]
        elif kind == 5:  # end on a marker
            data.append(rnd.randrange(0xC0, 0x100))
        else:  # padding made longer than the width
            xmax = struct.unpack_from("<h", data, 8)[0]
            struct.pack_into("<H", data, 66, (xmax + 1 + rnd.randrange(1, 9)) & 0xFFFF)
    return bytes(data)


os.makedirs(f"{out}/mutants", exist_ok=True)
for n in range(int(os.environ.get("BAD_INPUT_MUTANTS", "300"))):
    data = mutate(rnd.choice(seeds))
    write(f"mutants/m{n:03}.pcx", data)
    if len(data) >= 768:
        write(f"mutants/m{n:03}.expected", pcx_rules.palette_file(data))

# The two ends of a sparse file above 2 GiB (the script puts them together):
# a 1 x 1 image of index 7 at the start, a colour table at the end.
head = header(0, 0) + b"\x07"
tail = table(31)[1:]
write("sparse.head", head)
write("sparse.tail", tail)
write("sparse.expected", pcx_rules.palette_file(head + tail))
