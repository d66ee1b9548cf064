#!/usr/bin/python3
"""The page's picture readers in headless Chromium, as the page will load
them (each file a plain script, side by side): each given file read by its
reader beside the browser's own fastest whole read of the same File
(file.arrayBuffer()), the best of several rounds; the reader once with a
sink that does nothing, once with one that counts every index as the page
does.

    formats_browser.py SCRATCH FILE... [--rounds N]
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

FORMATS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform", "web", "formats")
SCRIPTS = ["slices.js", "png.js", "gif.js", "bmp.js", "ilbm.js"]

HARNESS = """
window.measure = async (rounds) => {
  const file = document.getElementById('file').files[0];
  const head = new Uint8Array(await file.slice(0, 64).arrayBuffer());
  const read = isPng(head) ? readPng : isGif(head) ? readGif : isBmp(head) ? readBmp : readIlbm;
  let whole = Infinity, reader = Infinity, counting = Infinity, message = null;
  for (let k = 0; k < rounds; k++) {
    const counts = new Float64Array(256);
    const idle = {begin() {}, note() {}, frame() {}, table() {}, row() {}};
    const sink = {...idle, row(y, x, step, indices) { for (let i = 0; i < indices.length; i++) counts[indices[i]]++; }};
    let t = performance.now();
    message = await read(file, idle);
    reader = Math.min(reader, performance.now() - t);
    t = performance.now();
    message = message || (await read(file, sink));
    counting = Math.min(counting, performance.now() - t);
    t = performance.now();
    await file.arrayBuffer();
    whole = Math.min(whole, performance.now() - t);
  }
  return JSON.stringify({whole, reader, counting, message});
};
document.body.dataset.state = 'ready';
"""


def main():
    args = sys.argv[1:]
    rounds = 5
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    scratch, files = args[0], args[1:]
    os.makedirs(scratch, exist_ok=True)
    page = os.path.join(scratch, "formats.html")
    scripts = "".join(f"<script>{open(os.path.join(FORMATS, s)).read()}</script>\n" for s in SCRIPTS)
    with open(page, "w") as f:
        f.write(f"<!doctype html><meta charset=utf-8><input type=file id=file>\n{scripts}<script>{HARNESS}</script>")
    driver = browser.start(scratch, os.path.join(scratch, "downloads"))
    try:
        browser.open_page(driver, page)
        for name in files:
            driver.find_element(By.ID, "file").send_keys(os.path.abspath(name))
            driver.set_script_timeout(600)
            got = json.loads(driver.execute_async_script(
                "window.measure(arguments[0]).then(arguments[arguments.length - 1])", rounds))
            if got["message"]:
                raise SystemExit(f"{name}: {got['message']}")
            print(f"{os.path.basename(name)} ({os.path.getsize(name) / 1e6:.0f} MB) in Chromium: whole read "
                  f"{got['whole']:.0f} ms, reader {got['reader']:.0f} ms (ratio {got['reader'] / got['whole']:.2f}), "
                  f"with every index counted {got['counting']:.0f} ms (ratio {got['counting'] / got['whole']:.2f})")
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
