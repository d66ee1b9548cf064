#!/usr/bin/python3
"""The tab's memory with large files, in headless Chromium: from the page
at rest (a small run done) to each file's run or reading, its census and
its picture shown (reduced), the renderer's resident memory rises at most
64 MB, and the counts are every pixel's (index 7 at one pixel alone). The
files: a 300 MB image the program scans; a 1 GB one whose header is wider
than the program reads, so the census reads the file itself; a 300 MB BMP,
which the page reads itself. A PNG goes through the browser's own
inflater, whose output the tab gives back only when its collector comes
by: a 300 MB PNG, and a 2 MB one of flat colour that unpacks to 2 GB, may
take more (the 2 MB one 230 to 410 MB), but no more than PNG_LIMIT_KIB
(it took 2 GB before the inflater's writes were sized by their output).

    memory_test.py PAGE.html SCRATCH
"""
import os
import random
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import NEWEST, fail, finish, header, press_key, sample_in, session  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

LIMIT_KIB = 64 * 1024
PNG_LIMIT_KIB = 768 * 1024
SIDE = 17320  # 17320 x 17320 single-byte pixels: 300 MB


def big_image(path):
    """Pixels below C0h, one byte each, so the file is as large as the
    picture; index 7 nowhere but at the last pixel."""
    squash = bytes(b % 0xC0 if b % 0xC0 != 7 else 8 for b in range(256))
    rng = random.Random(3)
    with open(path, "wb") as f:
        f.write(header(SIDE, SIDE))
        rows = 200
        for y in range(0, SIDE, rows):
            block = bytearray(rng.randbytes(SIDE * min(rows, SIDE - y)).translate(squash))
            if y + rows >= SIDE:
                block[-1] = 7
            f.write(block)
        f.write(b"\x0c" + bytes(range(256)) * 3)


def wide_image(path, width=40000, height=25000):
    """Wider than the program's 16-bit sides (its scan reads nothing), so
    the census reads all of it: zeros, sparse, and a 7 at the last pixel."""
    with open(path, "wb") as f:
        f.write(header(width, height))
        f.seek(128 + width * height - 1)
        f.write(b"\x07\x0c" + bytes(range(256)) * 3)


def big_bmp(path):
    """An 8-bit BMP, zeros (sparse) but for a 7 at its last byte."""
    table = b"".join(bytes((v, v, v, 0)) for v in range(256))
    offset = 14 + 40 + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + SIDE * SIDE, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 8, 0, SIDE * SIDE, 0, 0, 256, 0))
        f.write(table)
        f.seek(offset + SIDE * SIDE - 1)
        f.write(b"\x07")


def indexed_png(path, width, height, level):
    """An 8-bit indexed PNG, zeros but for a 7 at the last pixel, packed at
    zlib's level (0: stored, as large as the picture), in IDAT chunks of 1 MB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    packer = zlib.compressobj(level)
    rows = 64
    block = bytes((width + 1) * rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", bytes(v for v in range(256) for _ in range(3))))
        pending = bytearray()
        for y in range(0, height, rows):
            n = min(rows, height - y)
            data = block[:(width + 1) * n]
            pending += packer.compress(data if y + n < height else data[:-1] + b"\x07")
            while len(pending) >= 1 << 20:
                f.write(chunk(b"IDAT", bytes(pending[:1 << 20])))
                del pending[:1 << 20]
        pending += packer.flush()
        f.write(chunk(b"IDAT", bytes(pending)))
        f.write(chunk(b"IEND", b""))


# name, maker, the file's size where it is known, whether the program runs
# on it, the most the tab's memory may rise.
FILES = [
    ("big.pcx", big_image, 128 + SIDE * SIDE + 769, True, LIMIT_KIB),
    ("wide.pcx", wide_image, 128 + 40000 * 25000 + 769, True, LIMIT_KIB),
    ("big.bmp", big_bmp, 14 + 40 + 1024 + SIDE * SIDE, False, LIMIT_KIB),
    ("big.png", lambda path: indexed_png(path, SIDE, SIDE, 0), None, False, PNG_LIMIT_KIB),
    ("flat.png", lambda path: indexed_png(path, 32768, 65535, 9), None, False, PNG_LIMIT_KIB),
]


def give(driver, path, runs):
    """The file given, its run to its end where the program runs, and its
    census's picture shown."""
    browser.pick(driver, path)
    if runs:
        browser.wait_state(driver, ("key-wait",), 120)
        press_key(driver)
    browser.wait_state(driver, ("done",), 120)
    deadline = time.monotonic() + 120
    while not driver.find_elements(By.CSS_SELECTOR, NEWEST + " .census canvas"):
        if time.monotonic() > deadline:
            raise browser.PageError(f"{path}: the picture never came")
        time.sleep(0.05)


def main():
    page, scratch = sys.argv[1:]
    sample = sample_in(scratch)
    profile = os.path.join(scratch, "profile")
    with session(browser.start(scratch, os.path.join(scratch, "downloads"))) as driver:
        browser.open_page(driver, page)
        give(driver, sample, True)
        for name, make, size, runs, limit in FILES:
            image = os.path.join(scratch, name)
            if not os.path.exists(image) or (size and os.path.getsize(image) != size):
                make(image)
            time.sleep(1)
            pids = browser.renderers(profile)
            rest = browser.rss_kib(pids)
            sampler = browser.Sampler(pids)
            sampler.start()
            give(driver, image, runs)
            time.sleep(0.5)
            sampler.running = False
            sampler.join()
            above = sampler.peak - rest
            got = driver.execute_script(
                "const s = document.querySelectorAll(arguments[0] + ' .swatch');"
                "return [s[7].getAttribute('aria-label'), document.querySelector(arguments[0] +"
                " ' .census canvas').width];", NEWEST)
            print(f"{name}, {os.path.getsize(image)} bytes: the tab's memory {rest // 1024} MiB "
                  f"at rest, {sampler.peak // 1024} MiB at its peak, {above // 1024} MiB above; "
                  f"the picture {got[1]} wide")
            if above > limit:
                fail(f"{name}: the tab's memory rose {above // 1024} MiB, over {limit // 1024} MiB")
            if not got[0].startswith("Index 7: 1 pixel, 0.0%"):
                fail(f"{name}: index 7 is {got[0]!r}")
    finish("the memory check passed")


if __name__ == "__main__":
    main()
