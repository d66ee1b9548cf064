#!/usr/bin/python3
"""The picture and the counts on the page, in headless Chromium, as a
painter uses them: a small picture of known counts with two stray pixels
(each entry's count, share and values in its accessible name, unused
entries said so, index 0 said to be always listed, the stray entry chosen
by a tap and by the keys and its positions said, its pixels highlighted in
the picture and the rest dimmed, the value and the palette copied through
the clipboard, sorting by count), the picture's pixels read back against
Pillow's reading of the file, the bundled sample as a control, and a
picture beyond the kept size shown reduced.

    census_test.py PAGE.html SCRATCH
"""
import json
import os
import random
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import NEWEST, fail, finish, press_key, session  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

STRAY = 201


def stray_picture(path):
    """64x40 of indices 9 and 10 in stripes, index 201 at (37, 11) and
    (5, 39), written by Pillow with a table of known colours."""
    picture = Image.new("P", (64, 40))
    picture.putdata([9 if (x // 8) % 2 else 10 for y in range(40) for x in range(64)])
    picture.putpixel((37, 11), STRAY)
    picture.putpixel((5, 39), STRAY)
    rng = random.Random(9)
    table = [rng.randrange(256) for _ in range(768)]
    table[3 * 17:3 * 17 + 3] = [40, 81, 121]
    picture.putpalette(table)
    picture.save(path)
    return picture, table


def run(driver, path):
    browser.pick(driver, path)
    browser.wait_state(driver, ("key-wait",), 30)
    press_key(driver)
    browser.wait_state(driver, ("done",), 10)
    wait_census(driver)


def wait_census(driver, seconds=30):
    deadline = time.monotonic() + seconds
    while not driver.find_elements(By.CSS_SELECTOR, NEWEST + " .census canvas"):
        if time.monotonic() > deadline:
            raise browser.PageError("the picture never came")
        time.sleep(0.05)


def names(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0] + ' .swatch'),"
        " s => s.getAttribute('aria-label'))", NEWEST)


def entry_name(v, count, total, rgb):
    r, g, b = rgb
    values = f"6-bit {r >> 2} {g >> 2} {b >> 2}, 8-bit {r} {g} {b} (#{r:02x}{g:02x}{b:02x})"
    if count:
        return f"Index {v}: {count:,} {'pixel' if count == 1 else 'pixels'}, " \
               f"{count / total * 100:.1f}%, {values}"
    if v == 0:
        return f"Index 0: unused by the pixels, always listed, {values}"
    return f"Index {v}: unused, {values}"


def canvas_pixels(driver):
    return driver.execute_script("""
        const c = document.querySelector(arguments[0] + ' .census canvas');
        return [c.width, c.height, Array.from(c.getContext('2d').getImageData(0, 0, c.width,
                c.height).data)];""", NEWEST)


def check_stray(driver, scratch):
    path = os.path.join(scratch, "stray.pcx")
    picture, table = stray_picture(path)
    run(driver, path)
    counts = [0] * 256
    for v in picture.getdata():
        counts[v] += 1
    total = 64 * 40
    wanted = [entry_name(v, counts[v], total, table[3 * v:3 * v + 3]) for v in range(256)]
    got = names(driver)
    if got != wanted:
        wrong = next((i for i in range(256) if i >= len(got) or got[i] != wanted[i]), 0)
        fail(f"stray: {len(got)} entries; entry {wrong} is named "
             f"{got[wrong] if wrong < len(got) else None!r}, not {wanted[wrong]!r}")
    if entry_name(17, 0, total, [40, 81, 121]) != "Index 17: unused, 6-bit 10 20 30, " \
                                                   "8-bit 40 81 121 (#285179)":
        fail("the names' words drifted from the issue's example")
    # The pixels on the canvas, one a picture pixel, in the table's colours.
    width, height, data = canvas_pixels(driver)
    rgb = [tuple(table[3 * v:3 * v + 3]) for v in picture.getdata()]
    shown = [tuple(data[4 * i:4 * i + 3]) for i in range(width * height)]
    if (width, height) != (64, 40) or shown != rgb:
        fail(f"stray: the picture is {width}x{height}, "
             f"{sum(a != b for a, b in zip(shown, rgb))} pixels differ from the file's")
    # A tap on the stray entry chooses it: where, the highlight, the copy.
    swatch = driver.find_element(By.CSS_SELECTOR, f'{NEWEST} .swatch[data-index="{STRAY}"]')
    size = swatch.find_element(By.CLASS_NAME, "chip").size
    if size["width"] < 24 or size["height"] < 24:
        fail(f"a colour target is {size['width']}x{size['height']} CSS px, under 24x24")
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True})
    rect = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                 "return [r.left + r.width / 2, r.top + r.height / 2];", swatch)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", swatch)
    rect = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                 "return [r.left + r.width / 2, r.top + r.height / 2];", swatch)
    for kind in ("touchStart", "touchEnd"):
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": rect[0], "y": rect[1]}] if kind == "touchStart" else []})
    time.sleep(0.2)
    where = driver.find_element(By.CSS_SELECTOR, NEWEST + " .where").text
    if where != f"Index {STRAY}: 2 pixels, at (37, 11), (5, 39)" or \
            swatch.get_attribute("aria-selected") != "true":
        fail(f"stray: a tap on index {STRAY} says {where!r}, selected "
             f"{swatch.get_attribute('aria-selected')}")
    _, _, data = canvas_pixels(driver)
    lit = [i for i in range(64 * 40) if tuple(data[4 * i:4 * i + 3]) == rgb[i]]
    if lit != [11 * 64 + 37, 39 * 64 + 5]:
        fail(f"stray: the highlight leaves {len(lit)} pixels in their colours, not the two")
    # The keys move and choose, and the value and the palette copy.
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    where = driver.find_element(By.CSS_SELECTOR, NEWEST + " .where").text
    if not where.startswith(f"Index {STRAY + 1}: unused"):
        fail(f"stray: the arrow key after index {STRAY} says {where!r}")
    ActionChains(driver).send_keys(Keys.ARROW_LEFT).perform()
    check_copy(driver, "Copy #%02x%02x%02x" % tuple(table[3 * STRAY:3 * STRAY + 3]),
               "#%02x%02x%02x" % tuple(table[3 * STRAY:3 * STRAY + 3]))
    palette = "".join("#%02x%02x%02x\n" % tuple(table[3 * v:3 * v + 3]) for v in (0, 9, 10, STRAY))
    check_copy(driver, "Copy the palette", palette)
    # By count: the rarest used entries first, the unused after them.
    driver.execute_script("const s = document.querySelector(arguments[0] + ' .sort');"
                          "s.value = 'count'; s.dispatchEvent(new Event('change'));", NEWEST)
    order = driver.execute_script("return Array.from(document.querySelectorAll(arguments[0] +"
                                  " ' .swatch'), s => +s.dataset.index)", NEWEST)
    rarest = sorted((v for v in range(256) if counts[v]), key=lambda v: (counts[v], v))
    if order[:3] != rarest or order[3:] != [v for v in range(256) if not counts[v]]:
        fail(f"stray: sorted by count the list begins {order[:5]}, not {rarest}, 0, 1")


def check_copy(driver, label, wanted):
    button = next((b for b in driver.find_elements(By.CSS_SELECTOR, NEWEST + " button.copy")
                   if b.text == label), None)
    if button is None:
        fail(f"no control {label!r}")
        return
    button.click()
    time.sleep(0.2)
    copied = driver.execute_async_script(
        "const done = arguments[0]; navigator.clipboard.readText().then(done, e => done('! ' + e));")
    confirm = driver.find_element(By.CSS_SELECTOR, NEWEST + " .copied").text
    if copied != wanted or confirm != "Copied " + label.removeprefix("Copy ") + ".":
        fail(f"{label}: the clipboard holds {copied!r}, not {wanted!r}; it says {confirm!r}")


def check_sample(driver):
    """The bundled sample runs without a file, the same run as any."""
    driver.find_element(By.ID, "sample").click()
    browser.wait_state(driver, ("key-wait",), 30)
    press_key(driver)
    browser.wait_state(driver, ("done",), 10)
    wait_census(driver)
    title = driver.find_element(By.CSS_SELECTOR, NEWEST + " h3").text
    summary = driver.find_element(By.CSS_SELECTOR, NEWEST + " .summary").text
    used = [n for n in names(driver) if "unused" not in n]
    if title != "sunset.pcx" or "SUNSET.PAL lists 39 entries" not in summary or len(used) != 39:
        fail(f"the sample: {title!r}, {summary!r}, {len(used)} used entries in the table")


def check_reduced(driver, scratch):
    """A picture over 4096 on a side is shown reduced, and its counts are
    still every pixel's."""
    path = os.path.join(scratch, "wide.pcx")
    Image.new("P", (5000, 20), 3).save(path)
    run(driver, path)
    width, height, _ = canvas_pixels(driver)
    got = names(driver)[3]
    if (width, height) != (2500, 10) or not got.startswith("Index 3: 100,000 pixels, 100.0%"):
        fail(f"5000x20: the picture is {width}x{height}, index 3 is {got!r}")


CENSUS_JS = """
    const done = arguments[arguments.length - 1];
    const c = window.tinvexCensus();
    if (!c) { done(null); return; }
    const hex = b => Array.from(new Uint8Array(b), x => x.toString(16).padStart(2, '0')).join('');
    const t = c.tables && c.tables[0];
    const out = {problem: c.problem, counts: t ? t.counts : null,
                 positions: t ? t.positions : null, factor: c.view ? c.view.factor : null};
    if (!c.view) { done(out); return; }
    crypto.subtle.digest('SHA-1', c.view.indices).then(d => { out.view = hex(d); done(out); });
"""


def check_pcx_cases(driver, scratch):
    """The census of PCX files against their references, each run by the
    program as any PCX is."""
    folder = os.path.join(scratch, "pcx")
    slice_size = driver.execute_script("return window.tinvexFeatures().slice")
    out = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "pcx_cases.py"), folder, str(slice_size), "0"],
                         capture_output=True, check=True, timeout=120)
    cases = [json.loads(line) for line in out.stdout.decode().splitlines()]
    for case in cases:
        name = case["name"]
        before = driver.execute_script("return window.tinvexCensus()")
        browser.pick(driver, case["file"])
        browser.wait_state(driver, ("key-wait",), 30)
        press_key(driver)
        browser.wait_state(driver, ("done",), 10)
        deadline = time.monotonic() + 30
        while driver.execute_script("return window.tinvexCensus()") == before:
            if time.monotonic() > deadline:
                raise browser.PageError(f"{name}: no census came")
            time.sleep(0.05)
        got = driver.execute_async_script(CENSUS_JS)
        if "problem" in case:
            if got["problem"] != case["problem"] or (
                    case["total"] is not None and sum(map(int, got["counts"])) != case["total"]):
                fail(f"PCX {name}: the census says {got['problem']!r}, not {case['problem']!r}")
            continue
        counts = case["reference"]["frames"][0]["counts"]
        wanted = [str(counts.get(str(v), 0)) for v in range(256)]
        if got["problem"] or got["counts"] != wanted:
            wrong = next((v for v in range(256) if got["counts"] and got["counts"][v] != wanted[v]), None)
            fail(f"PCX {name}: {got['problem']!r}; index {wrong} counted "
                 f"{got['counts'][wrong] if wrong is not None else None}, not {wanted[wrong] if wrong is not None else None}")
        if got["positions"] != case["positions"]:
            wrong = next(v for v in range(256) if got["positions"][v] != case["positions"][v])
            fail(f"PCX {name}: index {wrong} at {got['positions'][wrong]}, not {case['positions'][wrong]}")
        if got["factor"] != case["factor"] or got["view"] != case["view"]:
            fail(f"PCX {name}: the picture kept (every {got['factor']}th pixel) is not the reference's")
    print(f"{len(cases)} PCX files' census as their references say")


def main():
    page, scratch = sys.argv[1:]
    os.makedirs(scratch, exist_ok=True)
    with session(browser.start(scratch, os.path.join(scratch, "downloads"), 1280, 900)) as driver:
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        driver.set_script_timeout(10)
        browser.open_page(driver, page)
        check_stray(driver, scratch)
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        check_sample(driver)
        check_reduced(driver, scratch)
        check_pcx_cases(driver, scratch)
    finish("all census checks passed")


if __name__ == "__main__":
    main()
