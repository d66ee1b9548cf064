#!/usr/bin/python3
"""make bench-web: the page in headless Chromium beside the native program,
on the same files. The page is timed from the file given (picked through
its file input) to the result shown (the summary at the key wait), which
takes in the page's header check, the reading of the file in slices and the
whole run; the native program's whole batch run is timed on the same file.
Files: a random 100 MB image and a sparse 2.5 GB file whose header says
1x1; and a 100 MB indexed PNG and BMP of random indices, which the page
reads itself (file given to the entry shown, its picture and counts with
it). The tab's memory is sampled during the 100 MB runs and set against the
page at rest between runs.

    web_bench.py PAGE.html TINVEX SCRATCH [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
import helpers  # noqa: E402

# The targets: the 1x1 header's result within a second however large the
# file, the 100 MB image within three times the native run, and the tab's
# memory at most 64 MB above the page at rest.
SPARSE_LIMIT_MS = 1000
NATIVE_FACTOR = 3
MEMORY_LIMIT_KIB = 64 * 1024
# The result within 1.5 times the browser's own fastest whole read of the
# same file, the picture and the counts within twice the result's time.
READ_FACTOR = 1.5
PICTURE_FACTOR = 2
# A 100 MB indexed PNG or BMP within three times the fastest whole read.
FORMAT_FACTOR = 3


def native_ms(tinvex, image, stem, folder, rounds):
    os.makedirs(folder, exist_ok=True)
    helpers.place(image, os.path.join(folder, stem + ".PCX"))
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run([tinvex, stem], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True, timeout=120)
        times.append((time.perf_counter() - start) * 1000)
    return times


def page_ms(driver, image, rounds, census=False):
    """From the file given to the result shown (and, with census, to the
    picture and the counts shown), a run at a time."""
    times, pictures = [], []
    for _ in range(rounds):
        browser.pick(driver, image)
        browser.wait_state(driver, ("key-wait",), 120)
        helpers.press_key(driver)
        browser.wait_state(driver, ("done",), 30)
        deadline = time.monotonic() + 120
        t = driver.execute_script("return window.tinvexTiming()")
        while census and "census" not in t and time.monotonic() < deadline:
            time.sleep(0.01)
            t = driver.execute_script("return window.tinvexTiming()")
        times.append(t["shown"] - t["given"])
        if census:
            pictures.append(t["census"] - t["given"])
    return (times, pictures) if census else times


def picture_ms(driver, image, rounds):
    """From the file given to its entry shown, for a picture the page reads
    itself (no run, no key wait): its census is the result."""
    times = []
    for _ in range(rounds):
        before = driver.execute_script("return window.tinvexTiming().given")
        browser.pick(driver, image)
        deadline = time.monotonic() + 120
        while True:
            t = driver.execute_script("return window.tinvexTiming()")
            if t.get("given") != before and "shown" in t and "census" in t:
                break
            if time.monotonic() > deadline:
                raise browser.PageError(f"{image}: no entry came")
            time.sleep(0.01)
        times.append(t["shown"] - t["given"])
    return times


def indexed_pictures(folder):
    """A 100 MB indexed PNG (level 1, as a fast encoder writes) and BMP of
    random indices, by Pillow, made once."""
    png, bmp = os.path.join(folder, "noise.png"), os.path.join(folder, "noise.bmp")
    if not os.path.exists(png) or not os.path.exists(bmp):
        import random
        from PIL import Image
        rnd = random.Random(100)
        im = Image.frombytes("P", (10000, 10000), rnd.randbytes(10000 * 10000))
        im.putpalette(list(rnd.randbytes(768)))
        im.save(png + ".part", format="PNG", compress_level=1)
        im.save(bmp + ".part", format="BMP")
        os.replace(png + ".part", png)
        os.replace(bmp + ".part", bmp)
    return png, bmp


# The browser's own ways to read a whole File, timed in the page's tab: at
# once, and in slices of a few sizes read several side by side.
FASTEST_READ_JS = """
    const done = arguments[arguments.length - 1];
    const file = document.getElementById('bench-file').files[0];
    const slices = (size, side) => async () => {
        let next = 0;
        const one = async () => { while (next < file.size) { const at = next; next += size;
            await file.slice(at, at + size).arrayBuffer(); } };
        await Promise.all(Array.from({length: side}, one));
    };
    const ways = {whole: async () => { await file.arrayBuffer(); },
                  '16 MB x4': slices(16 << 20, 4), '8 MB x4': slices(8 << 20, 4),
                  '4 MB x4': slices(4 << 20, 4)};
    (async () => {
        const times = {};
        for (const [name, way] of Object.entries(ways)) {
            const start = performance.now();
            await way();
            times[name] = performance.now() - start;
        }
        done(times);
    })();
"""


def fastest_read_ms(driver, image):
    driver.execute_script("""if (!document.getElementById('bench-file')) {
        const input = document.createElement('input');
        input.type = 'file'; input.id = 'bench-file'; input.hidden = true;
        document.body.append(input); }""")
    driver.find_element(By.ID, "bench-file").send_keys(os.path.abspath(image))
    driver.set_script_timeout(120)
    return driver.execute_async_script(FASTEST_READ_JS)


def figures(times):
    return " ".join(f"{t:.0f}" for t in times) + \
        f"   median {statistics.median(times):.0f}, best {min(times):.0f}"


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: web_bench.py PAGE.html TINVEX SCRATCH [ROUNDS]")
    page, tinvex, scratch = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    os.makedirs(scratch, exist_ok=True)
    random_image = os.path.join(scratch, "random.pcx")
    if not os.path.exists(random_image) or os.path.getsize(random_image) < 100_000_000:
        helpers.large_image(random_image, 10000, 10000)
    sparse = os.path.join(scratch, "sparse.pcx")
    size = 5 * 2 ** 29
    with open(sparse, "wb") as f:
        f.write(helpers.header(1, 1) + bytes([0x07]))
        f.truncate(size - 769)
        f.seek(size - 769)
        f.write(b"\x0c" + bytes(range(256)) * 3)

    native_random = native_ms(tinvex, random_image, "RANDOM", os.path.join(scratch, "native"),
                              rounds)
    native_sparse = native_ms(tinvex, sparse, "SPARSE", os.path.join(scratch, "native"), rounds)
    profile = os.path.join(scratch, "profile")
    driver = browser.start(scratch, os.path.join(scratch, "downloads"))
    reader = browser.start(os.path.join(scratch, "reader"), os.path.join(scratch, "downloads"))
    try:
        browser.open_page(driver, page)
        time.sleep(0.5)
        pids = browser.renderers(profile)
        at_load = browser.rss_kib(pids)
        page_sparse = page_ms(driver, sparse, rounds)
        # At rest: the page as it waits for the next file, its program
        # compiled and run (the sparse runs read next to nothing).
        time.sleep(0.5)
        at_rest = browser.rss_kib(pids)
        sampler = browser.Sampler(pids)
        sampler.start()
        # Round by round, the page's run beside the browser's own reads of
        # the same file, so that both meet the same load on the machine.
        page_random, page_picture, reads = [], [], []
        for _ in range(rounds):
            shown, picture = page_ms(driver, random_image, 1, census=True)
            page_random += shown
            page_picture += picture
            # In a browser of their own: their copies of the file are not
            # the page's memory.
            reads.append(fastest_read_ms(reader, random_image))
        sampler.running = False
        sampler.join()
        pictures = {}
        for picture in indexed_pictures(scratch):
            shown, fast = [], []
            for _ in range(rounds):
                shown += picture_ms(driver, picture, 1)
                fast.append(min(fastest_read_ms(reader, picture).values()))
            pictures[picture] = (shown, fast)
    finally:
        driver.quit()
        reader.quit()
    print(f"page: {os.path.getsize(page)} bytes ({os.path.basename(page)}, everything inlined)")
    print("file given to result shown, in ms, page (headless Chromium) beside the native "
          "program's whole batch run:")
    print(f"  {os.path.getsize(random_image) / 1e6:.0f} MB random image: "
          f"page {figures(page_random)}")
    print(f"  {'':>22} native {figures(native_random)}")
    print(f"  {size / 1e9:.1f} GB sparse file, header 1x1: page {figures(page_sparse)}")
    print(f"  {'':>30} native {figures(native_sparse)}")
    fastest = [min(r.values()) for r in reads]
    print(f"  {'':>22} picture and counts shown {figures(page_picture)}")
    print(f"  {'':>22} the browser's fastest whole read {figures(fastest)}")
    for name in reads[0]:
        print(f"  {'':>26} {name}: {figures([r[name] for r in reads])}")
    factor = statistics.median(page_random) / statistics.median(native_random)
    read_ratio = statistics.median(page_random) / statistics.median(fastest)
    picture_ratio = statistics.median(page_picture) / statistics.median(page_random)
    above = sampler.peak - at_rest
    print(f"  the result shown takes {read_ratio:.2f} times the browser's fastest whole read "
          f"(target {READ_FACTOR}); the picture and counts {picture_ratio:.2f} times the "
          f"result's time (target {PICTURE_FACTOR}); the native program {factor:.1f} times less")
    for picture, (shown, fast) in pictures.items():
        ratio = statistics.median(shown) / statistics.median(fast)
        print(f"  {os.path.getsize(picture) / 1e6:.0f} MB indexed {picture.rsplit('.', 1)[1].upper()}, "
              f"read by the page: entry shown {figures(shown)}")
        print(f"  {'':>22} the browser's fastest whole read {figures(fast)}")
        print(f"  {'':>22} {ratio:.2f} times the fastest whole read (target {FORMAT_FACTOR})")
        pictures[picture] = ratio
    print(f"memory: the tab's RSS {at_load // 1024} MiB once loaded, {at_rest // 1024} MiB at rest "
          f"after the sparse runs, {sampler.peak // 1024} MiB at its peak during the random "
          f"image's runs ({above // 1024} MiB above the page at rest)")
    missed = []
    if statistics.median(page_sparse) > SPARSE_LIMIT_MS:
        missed.append(f"the sparse file's result took over {SPARSE_LIMIT_MS} ms")
    if factor > NATIVE_FACTOR:
        missed.append(f"the random image took over {NATIVE_FACTOR} times the native run")
    if read_ratio > READ_FACTOR:
        missed.append(f"the result took over {READ_FACTOR} times the fastest whole read")
    if picture_ratio > PICTURE_FACTOR:
        missed.append(f"the picture and counts took over {PICTURE_FACTOR} times the result's time")
    for picture, ratio in pictures.items():
        if ratio > FORMAT_FACTOR:
            missed.append(f"{os.path.basename(picture)} took over {FORMAT_FACTOR} times the fastest whole read")
    if above > MEMORY_LIMIT_KIB:
        missed.append(f"the tab's memory rose over {MEMORY_LIMIT_KIB // 1024} MiB")
    if missed:
        sys.exit("web bench: " + "; ".join(missed))


if __name__ == "__main__":
    main()
