#!/usr/bin/python3
"""The web page in a real headless Chromium, as a user meets it: opened from
disk, images picked through its file input or dropped, one after another
without a reload. For each run every cell of the screen at the key wait is
compared with the host model's screen for the same file, the key wait must
hold until a key or a click, the screen is cleared after it, and the
palette file downloaded through the page's own link is byte-identical with
the native program's. Each run's result stays in the list, newest first:
its summary (also in the accessibility tree's live region, and focused
after the run), its swatches against the image's own colour table, its
downloads under the file's own stem. Also: a few cells' canvas pixels
against the font, the other palette formats against the image's table, a
table of windows (the screen whole and crisp, the result in view), a table
of files that are not 256-colour PCX images, three files dropped at once, a
sparse multi-gigabyte file, a failing file's message, a file changed on
disk after it was given, a bar caught half-way on a large image, another
file given while a run reads or scans its own, the list cleared, the page
without WebAssembly, and the security policy with a console without errors.

    page_test.py PAGE.html TINVEX DOS_SCREEN_DUMP SOURCE-ROOT SCRATCH
"""
import gzip
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

FONT = os.environ.get("TINVEX_FONT", "/usr/share/consolefonts/default8x16.psf.gz")
VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
BAR_ROW, BAR_FIRST, BAR_CELLS = 20, 9, 62

failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what, flush=True)


def place(image, path):
    """The image under another name: a link where it can be (a sparse
    multi-gigabyte file is not copied), else a copy."""
    if os.path.exists(path):
        os.remove(path)
    try:
        os.link(image, path)
    except OSError:
        shutil.copy(image, path)


def native_run(tinvex, image, stem, folder):
    """The native program's batch run: its standard output and its .PAL."""
    os.makedirs(folder, exist_ok=True)
    place(image, os.path.join(folder, stem + ".PCX"))
    out = subprocess.run([tinvex, stem], cwd=folder, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60)
    pal = os.path.join(folder, stem + ".PAL")
    return out.stdout.decode("cp437").strip(), (open(pal, "rb").read()
                                                if os.path.exists(pal) else None)


def host_screen(dump, image, stem, folder):
    os.makedirs(folder, exist_ok=True)
    place(image, os.path.join(folder, stem + ".PCX"))
    out = os.path.join(folder, "screen.bin")
    subprocess.run([dump, out, "colour", stem], cwd=folder, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=60)
    return open(out, "rb").read()


def compare_screens(what, got, expected):
    wrong = [i // 2 for i in range(0, 4000, 2) if got[i:i + 2] != expected[i:i + 2]]
    if wrong:
        c = wrong[0]
        fail(f"{what}: {len(wrong)} cells differ from the host model's, first at column "
             f"{c % 80 + 1} row {c // 80 + 1}: page {got[2 * c]:02X}/{got[2 * c + 1]:02X}, "
             f"host {expected[2 * c]:02X}/{expected[2 * c + 1]:02X}")


def font_glyphs():
    data = gzip.open(FONT).read()
    assert data[:2] == b"\x36\x04" and data[3] == 16, "an 8x16 PSF 1 font"
    return [data[4 + 16 * i:4 + 16 * (i + 1)] for i in range(256)]


def check_canvas_cells(driver, cells, what):
    """Some cells' pixels on the canvas: the font's glyph in the cell's
    colours, the ninth column blank or, for line characters, the eighth's."""
    glyphs = font_glyphs()
    wanted = [0xC5, 0xDB, ord("T"), 0xDC, 0xC4, ord("%")]
    checked = 0
    for ch in wanted:
        at = next((i for i in range(0, 4000, 2) if cells[i] == ch), None)
        if at is None:
            continue
        column, row = at // 2 % 80, at // 2 // 80
        attribute = cells[at + 1]
        fore, back = VGA[attribute & 15], VGA[attribute >> 4 & 7]
        pixels = driver.execute_script(
            "const c = document.getElementById('screen').getContext('2d');"
            "return Array.from(c.getImageData(arguments[0], arguments[1], 9, 16).data);",
            column * 9, row * 16)
        bad = 0
        for y in range(16):
            bits = glyphs[ch][y]
            for x in range(9):
                if x < 8:
                    on = bits & (0x80 >> x)
                else:
                    on = 0xC0 <= ch <= 0xDF and bits & 1
                expected = fore if on else back
                got = tuple(pixels[(y * 9 + x) * 4:(y * 9 + x) * 4 + 3])
                bad += got != expected
        checked += 1
        if bad:
            fail(f"{what}: character {ch:02X} at column {column + 1} row {row + 1}: "
                 f"{bad} of 144 canvas pixels are not the font's")
    if checked < 4:
        fail(f"{what}: only {checked} of the sample characters were on the screen")


NEWEST = "#runs > li:first-child"


def links(driver):
    """The download names of the newest result."""
    return [a.get_attribute("download")
            for a in driver.find_elements(By.CSS_SELECTOR, NEWEST + " .downloads a")]


def entry_titles(driver):
    return [h.text for h in driver.find_elements(By.CSS_SELECTOR, "#runs > li > h3")]


def download(driver, name, folder):
    target = os.path.join(folder, name)
    if os.path.exists(target):
        os.remove(target)
    link = driver.find_element(By.CSS_SELECTOR, f'{NEWEST} .downloads a[download="{name}"]')
    link.click()
    if not browser.wait_file(target, 15):
        fail(f"{name}: the download never arrived")
        return None
    time.sleep(0.1)
    return open(target, "rb").read()


def used_indices(image):
    """The indices the image's pixels use (PIL's reading), 0 always."""
    from PIL import Image
    return sorted({0} | {v for _, v in Image.open(image).getcolors(256)})


def own_stem(picked_name, stem):
    """The stem the page gives the modern formats: the file's own, as here."""
    own = os.path.splitext(picked_name)[0]
    return own if own and own.upper() not in ("CON", "PRN", "AUX", "NUL") else stem


def expected_formats(image, stem, own):
    """The other formats built here from the image's own bytes: its 8-bit
    colour table and the indices its pixels use; named after the file's own
    stem, the GIMP palette's name the DOS one."""
    with open(image, "rb") as f:
        f.seek(-768, os.SEEK_END)
        table = f.read()
    used = used_indices(image)
    rgb = [tuple(table[3 * i:3 * i + 3]) for i in used]
    gpl = f"GIMP Palette\nName: {stem}\nColumns: 16\n#\n" + "".join(
        f"{r:3d} {g:3d} {b:3d}\tIndex {i}\n" for (r, g, b), i in zip(rgb, used))
    jasc = f"JASC-PAL\r\n0100\r\n{len(used)}\r\n" + "".join(
        f"{r} {g} {b}\r\n" for r, g, b in rgb)
    act = bytes(c for entry in rgb for c in entry).ljust(768, b"\0")
    act += len(used).to_bytes(2, "big") + b"\xff\xff"
    hexlist = "".join(f"{r:02x}{g:02x}{b:02x}\n" for r, g, b in rgb)
    return {own + ".gpl": gpl.encode(), own + "-jasc.pal": jasc.encode(),
            own + ".act": act, own + ".hex": hexlist.encode()}


def press_key(driver):
    ActionChains(driver).send_keys("x").perform()


def click_screen(driver):
    driver.find_element(By.ID, "screen").click()


# Drops a File on an element as a browser does: the drag enters, passes
# over it (a page that does not cancel that refuses the drop) and drops.
# Answers whether the page took the drag.
DROP_FILE_JS = """
    window.dropFile = (file, id) => {
        const transfer = new DataTransfer();
        transfer.items.add(file);
        const target = document.getElementById(id);
        const drag = type => target.dispatchEvent(
            new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
        drag('dragenter');
        const taken = !drag('dragover');
        drag('drop');
        return taken;
    };
    window.fileOf = (data, name) =>
        new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name);
"""


def file_data(path):
    import base64
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


def drop_on(target):
    """A way to give the page a file: dropped on the element with id target."""
    def give(driver, path):
        taken = driver.execute_script(
            DROP_FILE_JS + "return window.dropFile(window.fileOf(arguments[0], arguments[1]), "
            "arguments[2]);", file_data(path), os.path.basename(path), target)
        if not taken:
            fail(f"a file dragged over #{target}: the page did not take the drag")
    return give


def count_bar_js(screen):
    """JavaScript: how many cells of the bar are filled in the array screen."""
    return (f"(() => {{ let n = 0; for (let c = 0; c < {BAR_CELLS}; ++c) "
            f"n += {screen}[(({BAR_ROW} - 1) * 80 + {BAR_FIRST} - 1 + c) * 2] === 0xDB; "
            f"return n; }})()")


def replaced_during_scan(large):
    """A way to give the page a file: the large image is picked, and the
    file is dropped on the screen while the bar of its scan is part-filled."""
    def give(driver, path):
        driver.execute_script(DROP_FILE_JS + """
            const file = window.fileOf(arguments[0], arguments[1]);
            window.replacedAt = null;
            const listener = () => {
                const s = window.tinvexScreen();
                const n = """ + count_bar_js("s") + """;
                if (n === 0 || n === """ + str(BAR_CELLS) + """) return;
                window.removeEventListener('tinvexframe', listener);
                window.replacedAt = n;
                // Once the frame is over: the run is in the middle of its scan.
                queueMicrotask(() => window.dropFile(file, 'screen'));
            };
            window.addEventListener('tinvexframe', listener);
            """, file_data(path), os.path.basename(path))
        browser.pick(driver, large)
    return give


def replaced_at_once(large):
    """A way to give the page a file: the large image is picked through the
    file input, and this file right after it through the same input."""
    def give(driver, path):
        browser.pick(driver, large)
        browser.pick(driver, path)
    return give


NOTICE = "This file does not look like a 256-colour PCX image"


def check_notice(driver, what, notice):
    """The line under the screen: empty for a PCX image, else the notice
    with what the page found."""
    shown = driver.find_element(By.ID, "notice").text
    if notice is None:
        if shown:
            fail(f"{what}: a notice for a 256-colour PCX image: {shown!r}")
    elif not shown.startswith(NOTICE) or notice not in shown:
        fail(f"{what}: the notice reads {shown!r}, not {NOTICE!r}... with {notice!r}")


def image_table(image):
    with open(image, "rb") as f:
        f.seek(-768, os.SEEK_END)
        return f.read()


def check_result(driver, image, picked_name, stem, pal, extras):
    """The newest result: its summary in words, in view of a screen reader
    and focused; its swatches in the exact colours of the image's table."""
    what = f"{picked_name} ({stem}): the result"
    entries = pal.count(b"\r\n") - 3 if pal else 0
    got = driver.execute_script("""
        const entry = document.querySelector(arguments[0]);
        return {title: entry.querySelector('h3').textContent,
                summary: entry.querySelector('.summary').textContent,
                live: document.getElementById('summary').textContent,
                focused: document.activeElement === entry.querySelector('.summary'),
                picked: document.getElementById('picked').textContent,
                swatches: Array.from(entry.querySelectorAll('.swatch'), s => ({
                    index: +s.dataset.index, colour: getComputedStyle(s).backgroundColor,
                    width: s.getBoundingClientRect().width, text: s.textContent}))};
        """, NEWEST)
    if got["title"] != picked_name or picked_name not in got["picked"]:
        fail(f"{what}: titled {got['title']!r}, the picked name shows {got['picked']!r}")
    if got["live"] != got["summary"] or not got["focused"]:
        fail(f"{what}: the live region reads {got['live']!r}, the entry {got['summary']!r}; "
             f"focused: {got['focused']}")
    width, height = (int.from_bytes(open(image, "rb").read(12)[i:i + 2], "little") + 1
                     for i in (8, 10))
    wanted = (f"{stem}.PCX, {width}×{height}: {stem}.PAL lists {entries} "
              f"{'entry' if entries == 1 else 'entries'}, the {entries - 1} "
              f"{'colour' if entries == 2 else 'colours'} the screen counts plus entry 0")
    if not got["summary"].startswith(wanted):
        fail(f"{what}: the summary reads {got['summary']!r}, not {wanted!r}...")
    table = image_table(image)
    indices = [w["index"] for w in got["swatches"]]
    if len(indices) != entries or indices != sorted(indices) or (
            extras and indices != used_indices(image)):
        fail(f"{what}: swatches for {indices}, the .PAL has {entries} entries")
    for swatch in got["swatches"]:
        i = swatch["index"]
        r, g, b = table[3 * i:3 * i + 3]
        text = f"Index {i}: 6-bit {r >> 2} {g >> 2} {b >> 2}, 8-bit {r} {g} {b}"
        if (swatch["colour"] != f"rgb({r}, {g}, {b})" or not swatch["text"].startswith(text)
                or swatch["width"] < 12):
            fail(f"{what}: swatch {swatch}, the table says {text}")
            break
    if extras:
        check_swatch_reach(driver, what, got["summary"], got["swatches"])


def check_swatch_reach(driver, what, summary, swatches):
    """The swatches' words reach a pointer, the keyboard and the
    accessibility tree; the summary is in the tree's live region."""
    items = driver.find_elements(By.CSS_SELECTOR, NEWEST + " .swatch")
    shown = "return arguments[0].querySelector('span').getBoundingClientRect().width"
    ActionChains(driver).move_to_element(items[1]).perform()
    if driver.execute_script(shown, items[1]) < 40:
        fail(f"{what}: a pointer over a swatch does not show its values")
    driver.execute_script("arguments[0].focus()", items[0])
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    if (driver.execute_script("return document.activeElement") != items[1]
            or driver.execute_script(shown, items[1]) < 40):
        fail(f"{what}: the arrow key does not reach the next swatch and show its values")
    wide = driver.execute_script(
        "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
    if wide[0] > wide[1]:
        fail(f"{what}: a swatch's values make the page {wide[0]} px wide in {wide[1]} px")
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {n["nodeId"]: n for n in nodes}

    def role(n):
        return n.get("role", {}).get("value")

    def under_status(n):
        while n:
            if role(n) == "status":
                return True
            n = by_id.get(n.get("parentId"))
        return False
    texts = [n.get("name", {}).get("value", "") for n in nodes if role(n) == "StaticText"]
    live = [n.get("name", {}).get("value", "") for n in nodes
            if role(n) == "StaticText" and under_status(n)]
    if summary not in live:
        fail(f"{what}: the summary is not in a live region of the accessibility tree: {live}")
    missing = [w["text"] for w in swatches if w["text"] not in texts]
    if missing:
        fail(f"{what}: {len(missing)} swatches' words are not in the accessibility tree, "
             f"first {missing[0]!r}")


def one_run(driver, args, image, picked_name, stem, end_with, extras=False, give=browser.pick,
            notice=None):
    tinvex, dump, scratch, downloads = args
    what = f"{picked_name} ({stem})"
    folder = os.path.join(scratch, "pick")
    os.makedirs(folder, exist_ok=True)
    picked = os.path.join(folder, picked_name)
    place(image, picked)
    give(driver, picked)
    try:
        browser.wait_state(driver, ("key-wait",), 30)
    except browser.PageError as error:
        fail(f"{what}: {error}")
        return
    compare_screens(what, browser.screen(driver),
                    host_screen(dump, image, stem, os.path.join(scratch, "host-" + stem)))
    check_notice(driver, what, notice)
    if extras:
        check_canvas_cells(driver, browser.screen(driver), what)
    # The wait holds: nothing but a key or a click ends it.
    time.sleep(0.5)
    if browser.state(driver) != "key-wait":
        fail(f"{what}: the key wait ended by itself")
    # A run that wrote its palette file offers it beside the summary already.
    at_wait = links(driver)
    end_with(driver)
    try:
        browser.wait_state(driver, ("done",), 10)
    except browser.PageError as error:
        fail(f"{what}: after the key: {error}")
        return
    after = browser.screen(driver)
    if after != bytes([0x20, 0x0F]) * 2000:
        fail(f"{what}: the screen was not cleared white on black after the key wait")
    message, native_pal = native_run(tinvex, image, stem, os.path.join(scratch, "native-" + stem))
    check_result(driver, image, picked_name, stem, native_pal, extras)
    names = links(driver)
    own = own_stem(picked_name, stem)
    expected_names = [stem + ".PAL"] + [own + s for s in (".gpl", "-jasc.pal", ".act", ".hex")]
    if names != expected_names:
        fail(f"{what}: download links {names}, expected {expected_names}")
        return
    if native_pal and at_wait != expected_names:
        fail(f"{what}: at the key wait the downloads were {at_wait}, not {expected_names}")
    got = download(driver, stem + ".PAL", downloads)
    if got is not None and got != native_pal:
        fail(f"{what}: the downloaded {stem}.PAL differs from the native program's")
    if extras:
        for name, expected in expected_formats(image, stem, own).items():
            got = download(driver, name, downloads)
            if got is not None and got != expected:
                fail(f"{what}: {name} is not the expected {len(expected)} bytes "
                     f"(got {len(got)})")
    shown = driver.find_element(By.ID, "message").text
    if shown != message:
        fail(f"{what}: the message line reads {shown!r}, the program printed {message!r}")


def failing_file(driver, args):
    tinvex, _, scratch, _ = args
    folder = os.path.join(scratch, "short")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "short.pcx")
    with open(path, "wb") as f:
        f.write(bytes(range(100)))
    browser.pick(driver, path)
    browser.wait_state(driver, ("done",), 20)
    message, _ = native_run(tinvex, path, "SHORT", os.path.join(scratch, "native-SHORT"))
    shown = driver.find_element(By.ID, "message").text
    if not message.startswith("ERROR: ") or shown != message:
        fail(f"short file: the page says {shown!r}, the program {message!r}")
    if links(driver) or entry_titles(driver)[:1] != ["short.pcx"]:
        fail(f"short file: results {entry_titles(driver)[:1]}, download links {links(driver)}")


def large_image(path, width=8000, height=6000):
    """Single-byte pixels below C0h, so the file is as large as the image."""
    import random
    header = bytearray(128)
    header[0:4] = b"\x0a\x05\x01\x08"
    header[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
    header[65] = 1
    header[66:68] = width.to_bytes(2, "little")
    squash = bytes(b % 0xC0 for b in range(256))
    rng = random.Random(15)
    with open(path, "wb") as f:
        f.write(header)
        for _ in range(height // 100):
            f.write(rng.randbytes(width * 100).translate(squash))
        f.write(bytes(range(256)) * 3)


def runs_image(path, width=1500, height=1000):
    """Runs of every length and single pixels at random, so that runs and
    their values fall across every place of the scan's blocks; half the
    values are left out until the last lines."""
    import random
    rng = random.Random(21)
    out = bytearray(header(width, height))
    for line in range(height):
        values = range(256) if line > height - 3 else range(0, 256, 2)
        left = width
        while left:
            value = rng.choice(values)
            length = min(left, rng.choice((1, 1, 1, 2, 3, rng.randint(1, 63))))
            if length > 1 or value >= 0xC0:
                out += bytes([0xC0 | length, value])
            else:
                out.append(value)
            left -= length
    out += b"\x0c" + bytes(rng.randrange(256) for _ in range(768))
    with open(path, "wb") as f:
        f.write(out)


def large_file(driver, path):
    size = os.path.getsize(path)
    driver.execute_script("""
        window.barStates = [];
        window.addEventListener('tinvexframe', () => {
            const s = window.tinvexScreen();
            window.barStates.push(""" + count_bar_js("s") + """);
        });""")
    browser.pick(driver, path)
    browser.wait_state(driver, ("key-wait",), 60)
    states = driver.execute_script("return window.barStates")
    if not any(0 < n < BAR_CELLS for n in states):
        fail(f"large file ({size} bytes): no frame showed the bar part-filled: {states}")
    else:
        print(f"large file: {size} bytes, bar cells per frame {states}")
    press_key(driver)
    browser.wait_state(driver, ("done",), 10)


def header(width, height, bits=8, planes=1):
    head = bytearray(128)
    head[0:4] = bytes([0x0A, 5, 1, bits])
    head[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
    head[65] = planes
    head[66:68] = ((width * bits + 7) // 8).to_bytes(2, "little")
    return bytes(head)


def png_bytes():
    import io
    import random
    from PIL import Image
    picture = Image.frombytes("RGB", (32, 32), random.Random(7).randbytes(32 * 32 * 3))
    out = io.BytesIO()
    picture.save(out, "PNG")
    return out.getvalue()


# Files that are not 256-colour PCX images, named .pcx: the program runs on
# them as on any file, and the page says what it found.
NOT_PCX = [
    ("photo.pcx", "PHOTO", png_bytes, "it begins with a PNG signature"),
    ("sixteen.pcx", "SIXTEEN", lambda: header(16, 16, bits=1, planes=4) + bytes(1000),
     "1 bit per pixel, 4 planes, 00h instead of 0Ch before the last 768 bytes"),
]


def not_pcx_files(driver, args):
    scratch = args[2]
    for name, stem, make, notice in NOT_PCX:
        path = os.path.join(scratch, "not-pcx", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(make())
        one_run(driver, args, path, name, stem, press_key, notice=notice)
        entry_notice = driver.find_element(By.CSS_SELECTOR, NEWEST + " .notice")
        if not entry_notice.text.startswith(NOTICE):
            fail(f"{name}: its result keeps no notice: {entry_notice.text!r}")
        heard = driver.execute_script(
            "const s = document.querySelector(arguments[0] + ' .summary');"
            "return [s.getAttribute('aria-describedby'),"
            " document.getElementById('notice').getAttribute('aria-live')];", NEWEST)
        if heard != [entry_notice.get_attribute("id"), "polite"]:
            fail(f"{name}: the notice is not read out (described by, live): {heard}")


# Windows as people have them: CSS pixels and device pixels per CSS pixel.
# The second 1536x730 changes only the density, which is no resize.
WINDOWS = [(1280, 600, 1.5), (1536, 730, 1.25), (1536, 730, 1.5), (1920, 950, 1),
           (500, 800, 1), (375, 667, 3)]

IN_VIEW_JS = """
    const inView = e => { const r = e.getBoundingClientRect();
        return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight + 0.5
            && r.right <= innerWidth + 0.5 && r.width > 0; };
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    const newest = document.querySelector('#runs > li:first-child');
    return {width: r.width, height: r.height, ratio: devicePixelRatio, window: innerWidth,
            column: document.getElementById('layout').clientWidth - 16,
            layout: document.body.dataset.layout, scrolled: scrollY,
            page: document.documentElement.scrollWidth,
            screen: inView(c), hint: inView(document.getElementById('hint')),
            result: !!newest && [newest.querySelector('.summary'),
                ...newest.querySelectorAll('.downloads a')].every(inView)};
"""


def window_run(driver, args, window):
    """A run in this window: at the key wait the whole screen and its hint
    in view, at the PC's proportions and in whole device pixels a pixel
    (where the results go under it, at least 90 % of the column's width);
    after the key the summary and every download in view; never a page
    wider than the window."""
    width, height, ratio = window
    what = f"a {width}x{height} window at {ratio} device pixels a pixel"
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
    browser.pick(driver, os.path.join(args[2], "sunset.pcx"))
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
                and got["page"] <= width and got["scrolled"] == 0):
            break
        if time.monotonic() > deadline:
            fail(f"{what}: at the key wait {got}")
            break
        time.sleep(0.05)
    press_key(driver)
    browser.wait_state(driver, ("done",), 10)
    got = driver.execute_script(IN_VIEW_JS)
    if not got["result"] or got["scrolled"] != 0 or got["page"] > width:
        fail(f"{what}: after the key the result is not all in view: {got}")


DROP_FILES_JS = """
    const transfer = new DataTransfer();
    for (const [data, name] of arguments[0])
        transfer.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));
    const drag = type => document.getElementById('screen').dispatchEvent(
        new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
    drag('dragenter');
    drag('dragover');
    drag('drop');
"""


def three_dropped(driver, args, images):
    """Three files dropped at once run one after another, each to its own
    key wait, and their results stay in the list, newest first."""
    _, dump, scratch, _ = args
    driver.execute_script(DROP_FILES_JS, [(file_data(path), name) for name, _, path in images])
    for name, stem, path in images:
        try:
            browser.wait_state(driver, ("key-wait",), 30)
        except browser.PageError as error:
            fail(f"three dropped, {name}: {error}")
            return
        compare_screens(f"three dropped, {name}", browser.screen(driver),
                        host_screen(dump, path, stem, os.path.join(scratch, "host3-" + stem)))
        press_key(driver)
        browser.wait_state(driver, ("key-wait", "done"), 10)
    titles = entry_titles(driver)[:3]
    wanted = [name for name, _, _ in reversed(images)]
    counts = driver.execute_script(
        "return Array.from(document.querySelectorAll('#runs > li'), "
        "e => e.querySelectorAll('.downloads a').length).slice(0, 3)")
    if titles != wanted or counts != [5, 5, 5]:
        fail(f"three dropped: the list begins {titles} with {counts} downloads, wanted {wanted}")


def sparse_file(driver, args):
    """A sparse file of 3 GB whose header says 1x1: the page reads only what
    the scan asks for, so the run ends as the native program's does."""
    tinvex, _, scratch, downloads = args
    path = os.path.join(scratch, "sparse", "huge.pcx")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    size = 3 * 2 ** 30 + 5
    with open(path, "wb") as f:
        f.write(header(1, 1) + bytes([0x07]))
        f.truncate(size - 769)
        f.seek(size - 769)
        f.write(b"\x0c" + bytes(range(256)) * 3)
    browser.pick(driver, path)
    try:
        browser.wait_state(driver, ("key-wait",), 60)
    except browser.PageError as error:
        fail(f"a {size}-byte sparse file: {error}")
        return
    summary = driver.find_element(By.CSS_SELECTOR, NEWEST + " .summary").text
    press_key(driver)
    browser.wait_state(driver, ("done",), 10)
    _, native_pal = native_run(tinvex, path, "HUGE", os.path.join(scratch, "native-HUGE"))
    got = download(driver, "HUGE.PAL", downloads)
    if not summary.startswith("HUGE.PCX, 1×1: HUGE.PAL lists 2 entries") or got != native_pal:
        fail(f"a {size}-byte sparse file: {summary!r}, the .PAL "
             f"{'matches' if got == native_pal else 'differs from'} the native program's")


def changed_on_disk(driver, args, image):
    """Two files picked at once; the second changes on disk while the first
    holds its key wait. The browser then refuses to read it, and its run
    says so as the program says it of any unreadable image."""
    scratch = args[2]
    folder = os.path.join(scratch, "changed")
    os.makedirs(folder, exist_ok=True)
    first, second = os.path.join(folder, "first.pcx"), os.path.join(folder, "changed.pcx")
    shutil.copy(image, first)
    shutil.copy(image, second)
    browser.pick(driver, first + "\n" + second)
    browser.wait_state(driver, ("key-wait",), 30)
    with open(second, "ab") as f:
        f.write(b"\0")
    press_key(driver)
    browser.wait_state(driver, ("key-wait", "done"), 30)
    press_key(driver)
    browser.wait_state(driver, ("done",), 30)
    shown = driver.find_element(By.ID, "message").text
    if shown != "ERROR: Cannot read [CHANGED.PCX]." or links(driver):
        fail(f"a file changed after it was given: {shown!r}, downloads {links(driver)}")


def security_policy(driver):
    policy = driver.execute_script(
        "return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
    allowed = policy.replace("'wasm-unsafe-eval'", "")
    if not policy.startswith("default-src 'none';") or "unsafe" in allowed or "*" in policy:
        fail(f"the security policy: {policy!r}")
    violations = driver.execute_script("return window.violations")
    if violations:
        fail(f"the security policy was violated: {violations}")


def without_webassembly(page, scratch):
    """With WebAssembly switched off the page says so, and runs nothing."""
    driver = browser.start(os.path.join(scratch, "no-wasm"), os.path.join(scratch, "no-wasm-dl"))
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                               {"source": "delete window.WebAssembly;"})
        driver.get("file://" + os.path.abspath(page))
        browser.wait_state(driver, ("failed",), 15)
        shown = driver.find_element(By.ID, "message").text
        if "WebAssembly" not in shown:
            fail(f"without WebAssembly the page says {shown!r}")
    except browser.PageError as error:
        fail(f"without WebAssembly: {error}")
    finally:
        driver.quit()


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: page_test.py PAGE.html TINVEX DOS_SCREEN_DUMP SOURCE-ROOT SCRATCH")
    page, tinvex, dump, root, scratch = sys.argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    downloads = os.path.join(scratch, "downloads")
    args = (tinvex, dump, scratch, downloads)
    fixtures = os.path.join(root, "tests", "fixtures")
    sunset = os.path.join(root, "examples", "sunset.pcx")
    shutil.copy(sunset, scratch)
    driver = browser.start(scratch, downloads)
    try:
        browser.open_page(driver, page)
        driver.execute_script("""window.violations = [];
            document.addEventListener('securitypolicyviolation',
                e => window.violations.push(e.violatedDirective));""")
        # Before any file: the program's screen says what it will do.
        if not driver.execute_script(
                "return document.getElementById('screen').getContext('2d')"
                ".getImageData(0, 0, 720, 400).data.some(v => v !== 0 && v !== 255)"):
            fail("before any file the screen is blank")
        # One page, one run after the other: a second file needs no reload.
        one_run(driver, args, sunset, "sunset.pcx", "SUNSET", press_key, extras=True)
        for window in WINDOWS:
            window_run(driver, args, window)
        # On a phone's screen (the last of them), a tap ends the key wait.
        one_run(driver, args, os.path.join(fixtures, "all256.pcx"), "all256.pcx", "ALL256",
                click_screen)
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        one_run(driver, args, os.path.join(fixtures, "black.pcx"), "black.PCX", "BLACK",
                press_key, give=drop_on("screen"))
        one_run(driver, args, os.path.join(fixtures, "padded.pcx"), "Padded rose image.pcx",
                "PADDEDRO", press_key)
        one_run(driver, args, os.path.join(fixtures, "order.pcx"), "order.pcx", "ORDER",
                press_key, give=drop_on("drop"))
        runs = os.path.join(scratch, "runs", "runs.pcx")
        os.makedirs(os.path.dirname(runs))
        runs_image(runs)
        one_run(driver, args, runs, "runs.pcx", "RUNS", press_key)
        # A device's name is no file's stem.
        one_run(driver, args, os.path.join(fixtures, "order.pcx"), "con.pcx", "CON_", press_key)
        not_pcx_files(driver, args)
        three_dropped(driver, args, [("one.pcx", "ONE", sunset),
                                     ("two.pcx", "TWO", os.path.join(fixtures, "black.pcx")),
                                     ("three.pcx", "THREE", os.path.join(fixtures, "order.pcx"))])
        failing_file(driver, args)
        changed_on_disk(driver, args, sunset)
        sparse_file(driver, args)
        large = os.path.join(scratch, "large", "large.pcx")
        os.makedirs(os.path.dirname(large))
        large_image(large)
        large_file(driver, large)
        # Another file given during a run: the run ends without a key, the
        # new file runs, and the earlier run's result stays in the list.
        for picked, give in (("sunset during scan.pcx", replaced_during_scan(large)),
                             ("sunset at once.pcx", replaced_at_once(large))):
            stem = "SUNSET" + picked.split()[1][:2].upper()
            one_run(driver, args, sunset, picked, stem, press_key, give=give)
            if entry_titles(driver)[:2] != [picked, "large.pcx"] or len(
                    driver.find_elements(By.CSS_SELECTOR, "#runs > li:nth-child(2) .downloads a")
            ) != 5:
                fail(f"{picked}: the list begins {entry_titles(driver)[:2]}, not with the "
                     "large image's full result below it")
        if not driver.execute_script("return window.replacedAt"):
            fail("no frame of the large image showed the bar part-filled: nothing was dropped")
        driver.find_element(By.ID, "clear").click()
        if entry_titles(driver):
            fail(f"Clear the list left {entry_titles(driver)}")
        security_policy(driver)
        for entry in driver.get_log("browser"):
            if entry["level"] == "SEVERE":
                fail(f"the browser console: {entry['message']}")
    except browser.PageError as error:
        fail(str(error))
    finally:
        driver.quit()
    without_webassembly(page, scratch)
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("all page checks passed")


if __name__ == "__main__":
    main()
