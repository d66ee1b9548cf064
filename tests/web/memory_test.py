#!/usr/bin/python3
"""The tab's memory with a 300 MB image, in headless Chromium: from the page
at rest (a small run done) to the 300 MB image's run, its census and its
picture shown (reduced), the renderer's resident memory rises at most
64 MB, and the counts are every pixel's.

    memory_test.py PAGE.html SCRATCH
"""
import os
import random
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import NEWEST, fail, finish, header, press_key, session  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

LIMIT_KIB = 64 * 1024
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


def main():
    page, scratch = sys.argv[1:]
    os.makedirs(scratch, exist_ok=True)
    image = os.path.join(scratch, "big.pcx")
    if not os.path.exists(image) or os.path.getsize(image) != 128 + SIDE * SIDE + 769:
        big_image(image)
    sample = os.path.join(scratch, "sunset.pcx")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "..", "examples", "sunset.pcx"),
                sample)
    profile = os.path.join(scratch, "profile")
    with session(browser.start(scratch, os.path.join(scratch, "downloads"))) as driver:
        browser.open_page(driver, page)
        for path in (sample, image):
            if path == image:
                time.sleep(1)
                pids = browser.renderers(profile)
                rest = browser.rss_kib(pids)
                sampler = browser.Sampler(pids)
                sampler.start()
            browser.pick(driver, path)
            browser.wait_state(driver, ("key-wait",), 120)
            press_key(driver)
            browser.wait_state(driver, ("done",), 30)
            deadline = time.monotonic() + 120
            while not driver.find_elements(By.CSS_SELECTOR, NEWEST + " .census canvas"):
                if time.monotonic() > deadline:
                    raise browser.PageError(f"{path}: the picture never came")
                time.sleep(0.05)
        time.sleep(0.5)
        sampler.running = False
        sampler.join()
        above = sampler.peak - rest
        got = driver.execute_script(
            "const s = document.querySelectorAll(arguments[0] + ' .swatch');"
            "return [s[7].getAttribute('aria-label'), document.querySelector(arguments[0] +"
            " ' .census canvas').width];", NEWEST)
        print(f"{os.path.getsize(image)} bytes, {SIDE}x{SIDE}: the tab's memory {rest // 1024} MiB "
              f"at rest, {sampler.peak // 1024} MiB at its peak, {above // 1024} MiB above; "
              f"the picture {got[1]} wide")
        if above > LIMIT_KIB:
            fail(f"the tab's memory rose {above // 1024} MiB, over {LIMIT_KIB // 1024} MiB")
        if not got[0].startswith("Index 7: 1 pixel, 0.0%"):
            fail(f"index 7 of the 300 MB image: {got[0]!r}")
    finish("the memory check passed")


if __name__ == "__main__":
    main()
