#!/usr/bin/python3
"""The page in windows as people have them, in headless Chromium: at the
key wait the whole screen and its hint in view, at the PC's proportions,
in whole device pixels a pixel beside the results (at least 90 % of the
column's width where they go under it, and an upright tablet's at least
the PC's own size above them); after the key the summary and
every download in view, and every control at least 24x24 CSS pixels (a
finger's target); never a page wider than the window. On phones
(360x640 and 375x667 at two device pixels a pixel) the screen has under
one device pixel a pixel: it is drawn smoothly, and the screenshot of it
matches the screen's own pixels averaged down, which a crisp scaling that
drops whole rows does not.

    layout_test.py PAGE.html SCRATCH
"""
import io
import os
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import fail, finish, press_key, sample_in, session  # noqa: E402

# CSS pixels and device pixels per CSS pixel, and the least width of the
# screen in CSS pixels where it is more than the fit's: an upright tablet has
# the room for the PC's own size above the results (beside them the screen
# would be half as large). The second 1536x730 changes only the density,
# which is no resize.
WINDOWS = [(1280, 600, 1.5), (1536, 730, 1.25), (1536, 730, 1.5), (1920, 950, 1),
           (1280, 800, 1.5), (500, 800, 1), (768, 1024, 2, 720), (820, 1180, 2, 720),
           (1024, 768, 2), (375, 667, 3), (360, 640, 2), (375, 667, 2)]
IN_VIEW_JS = """
    const inView = e => { const r = e.getBoundingClientRect();
        return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight + 0.5
            && r.right <= innerWidth + 0.5 && r.width > 0; };
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    const newest = document.querySelector('#runs > li:first-child');
    return {width: r.width, height: r.height, left: r.left, top: r.top, ratio: devicePixelRatio,
            window: innerWidth, column: document.getElementById('layout').clientWidth - 16,
            layout: document.body.dataset.layout, scrolled: scrollY,
            page: document.documentElement.scrollWidth,
            smooth: getComputedStyle(c).imageRendering === 'auto',
            screen: inView(c), hint: inView(document.getElementById('hint')),
            result: !!newest && [newest.querySelector('.summary'),
                ...newest.querySelectorAll('.downloads a')].every(inView),
            small: Array.from(document.querySelectorAll('button, select, summary, label, .swatch'),
                e => [e.textContent.trim().slice(0, 20), e.getBoundingClientRect()])
                .filter(([, r]) => r.width > 0 && (r.width < 23.5 || r.height < 23.5))
                .map(([name, r]) => `${name} ${r.width}x${r.height}`)};
"""


def distances(driver, got):
    """How far the screenshot of the screen is, on average, from its own
    pixels averaged down to the same device pixels, and from them taken
    one in so many, as a crisp scaling that drops rows takes them."""
    import base64
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
    image = Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")
    ratio = got["ratio"]
    box = tuple(round(v * ratio) for v in (got["left"], got["top"], got["left"] + got["width"],
                                           got["top"] + got["height"]))
    shown = image.crop(box)
    pixels = driver.execute_script(
        "return Array.from(document.getElementById('screen').getContext('2d')"
        ".getImageData(0, 0, 720, 400).data)")
    screen = Image.frombytes("RGBA", (720, 400), bytes(pixels)).convert("RGB")
    # The outermost rows and columns meet the page's own pixels; left out.
    inner = (2, 2, shown.size[0] - 2, shown.size[1] - 2)
    a = shown.crop(inner).tobytes()

    def off(resample):
        b = screen.resize(shown.size, resample).crop(inner).tobytes()
        return sum(abs(x - y) for x, y in zip(a, b)) / len(a)
    return off(Image.BOX), off(Image.NEAREST)


def window_run(driver, sample, window):
    width, height, ratio, least = (window + (0,))[:4]
    what = f"a {width}x{height} window at {ratio} device pixels a pixel"
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
    browser.pick(driver, sample)
    try:
        browser.wait_state(driver, ("key-wait",), 30)
    except browser.PageError as error:
        fail(f"{what}: {error}")
        return
    deadline = time.monotonic() + 3
    while True:
        got = driver.execute_script(IN_VIEW_JS)
        device = got["width"] * ratio / 720
        crisp = abs(device - round(device)) < 0.01 and round(device) >= 1
        fits = crisp if got["layout"] == "beside" else (
            got["width"] >= 0.9 * got["column"] - 0.5 and got["width"] <= got["column"] + 0.5)
        if (got["ratio"] == ratio and got["window"] == width and got["screen"] and got["hint"]
                and abs(got["height"] - got["width"] * 400 / 720) < 1 and fits
                and got["width"] >= least
                and got["page"] <= width and got["scrolled"] == 0
                and got["smooth"] == (device < 1)):
            break
        if time.monotonic() > deadline:
            fail(f"{what}: at the key wait {got}")
            break
        time.sleep(0.05)
    if device < 1:
        # Once the list beside has grown (a scroll bar narrows the column).
        time.sleep(0.5)
        got = driver.execute_script(IN_VIEW_JS)
        averaged, dropped = distances(driver, got)
        print(f"{what}: the screen at {device:.3f} device pixels a pixel, {averaged:.1f} from "
              f"its pixels averaged down, {dropped:.1f} from them with rows dropped")
        if averaged >= dropped:
            fail(f"{what}: the screen shown drops rows of pixels: {averaged:.1f} from its "
                 f"pixels averaged down, {dropped:.1f} from them with rows dropped")
    press_key(driver)
    browser.wait_state(driver, ("done",), 10)
    got = driver.execute_script(IN_VIEW_JS)
    if not got["result"] or got["scrolled"] != 0 or got["page"] > width:
        fail(f"{what}: after the key the result is not all in view: {got}")
    if got["small"]:
        fail(f"{what}: controls under 24x24 CSS pixels, too small for a finger: {got['small']}")


def main():
    page, scratch = sys.argv[1:]
    sample = sample_in(scratch)
    with session(browser.start(scratch, os.path.join(scratch, "downloads"))) as driver:
        browser.open_page(driver, page)
        for window in WINDOWS:
            window_run(driver, sample, window)
    finish("all layout checks passed")


if __name__ == "__main__":
    main()
