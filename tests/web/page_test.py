#!/usr/bin/python3
"""The web page in a real headless Chromium, its runs as a user meets them:
opened from disk, images picked through its file input or dropped, one
after another without a reload. For each run every cell of the screen at
the key wait is compared with the host model's screen for the same file,
the key wait must hold until a key or a click, the screen is cleared after
it, and the palette file downloaded through the page's own link is
byte-identical with the native program's. Each run's result stays in the
list, newest first: its summary (in the live region once, the entry's
heading focused after the run), its downloads under the file's own stem.
Also: a few cells' canvas pixels against the font, the other palette
formats against the image's table, a table of files that are not 256-colour
PCX images (the notice first, the downloads only behind "Download anyway"),
three files dropped at once, a sparse multi-gigabyte file, a failing file's
message, a file changed on disk after it was given, a bar caught half-way
on a large image, another file given while a run reads or scans its own,
the page without WebAssembly, and the security policy with a console
without errors. The picture and the counts: census_test.py; windows and
phones: layout_test.py; assistive technology: access_test.py.

    page_test.py PAGE.html TINVEX DOS_SCREEN_DUMP SOURCE-ROOT SCRATCH
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import (BAR_CELLS, DROP_FILE_JS, NEWEST, NOTICE, PAGE_WAY_OUT,  # noqa: E402
                     WAY_OUT, check_canvas_cells, compare_screens, count_bar_js, download, drop_on,
                     entry_titles, expected_formats, fail, file_data, finish, header,
                     host_screen, large_image, links, native_run, own_stem, place, press_key,
                     click_screen, session)

from selenium.webdriver.common.by import By  # noqa: E402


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


def check_notice(driver, what, notice):
    """The line under the screen: empty for a PCX image, else the notice
    with what the page found."""
    shown = driver.find_element(By.ID, "notice").text
    if notice is None:
        if shown:
            fail(f"{what}: a notice for a 256-colour PCX image: {shown!r}")
    elif shown != notice:
        fail(f"{what}: the notice reads {shown!r}, not {notice!r}")


def check_result(driver, image, picked_name, stem, pal, notice):
    """The newest result: its notice first where the file is no 256-colour
    PCX image, its summary in words, heard once through the live region (the
    notice before it), and its heading focused, which names the file only."""
    what = f"{picked_name} ({stem}): the result"
    entries = pal.count(b"\r\n") - 3 if pal else 0
    got = driver.execute_script("""
        const entry = document.querySelector(arguments[0]);
        return {title: entry.querySelector('h3').textContent,
                first: entry.children[1].className,
                summary: entry.querySelector('.summary').textContent,
                live: document.getElementById('summary').textContent,
                focused: document.activeElement === entry.querySelector('h3'),
                picked: document.getElementById('picked').textContent};
        """, NEWEST)
    if got["title"] != picked_name or picked_name not in got["picked"]:
        fail(f"{what}: titled {got['title']!r}, the picked name shows {got['picked']!r}")
    if got["live"] != got["summary"] or not got["focused"] or got["first"] != ("notice" if notice else "summary"):
        fail(f"{what}: the live region reads {got['live']!r}, the entry {got['summary']!r} after "
             f"a {got['first']!r}; its heading focused: {got['focused']}")
    width, height = (int.from_bytes(open(image, "rb").read(12)[i:i + 2], "little") + 1
                     for i in (8, 10))
    wanted = (f"{stem}.PCX, {width}×{height}: {stem}.PAL lists {entries} "
              f"{'entry' if entries == 1 else 'entries'}, the {entries - 1} "
              f"{'colour' if entries == 2 else 'colours'} the screen counts plus entry 0")
    if not got["summary"].startswith(wanted):
        fail(f"{what}: the summary reads {got['summary']!r}, not {wanted!r}...")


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
    shown_notice = driver.find_element(By.ID, "notice").text if notice else None
    check_result(driver, image, picked_name, stem, native_pal, shown_notice)
    if notice:
        # Not offered as a result: only behind "Download anyway", closed.
        anyway = driver.find_elements(By.CSS_SELECTOR, NEWEST + " details.anyway")
        if not anyway or anyway[0].get_attribute("open") or driver.find_elements(
                By.CSS_SELECTOR, NEWEST + " > .downloads"):
            fail(f"{what}: the downloads are not held back behind a closed 'Download anyway'")
            return
        driver.execute_script("arguments[0].open = true", anyway[0])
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


# Files that are not 256-colour PCX images, named .pcx, nor pictures the
# page reads itself (pictures_test.py): the program runs on them as on any
# file, and the page says first what the file is and what to do, in the
# words the native program uses, and which other formats it reads.
NOT_PCX = [
    ("photo.pcx", "PHOTO", lambda: b"\xff\xd8\xff\xe0\0\x10JFIF\0" + bytes(1000),
     "it is a JPEG image"),
    ("sixteen.pcx", "SIXTEEN", lambda: header(16, 16, bits=1, planes=4) + bytes(1000),
     "it is a 16-colour PCX (4 planes of 1 bit)"),
    ("deep.pcx", "DEEP", lambda: header(16, 16, bits=8, planes=3) + bytes(2000),
     "it is a 24-bit colour PCX (3 planes of 8 bits)"),
    ("bare.pcx", "BARE", lambda: header(4, 4) + bytes([1] * 16) + bytes(769),
     "it has no 256-colour table at its end"),
    ("odd.pcx", "ODD", lambda: bytes([0x7F]) + bytes(1000), "it does not begin as a PCX image does"),
]


def not_pcx_files(driver, args):
    scratch = args[2]
    for name, stem, make, what in NOT_PCX:
        path = os.path.join(scratch, "not-pcx", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(make())
        one_run(driver, args, path, name, stem, press_key,
                notice=f"{NOTICE}: {what}. {WAY_OUT} {PAGE_WAY_OUT}")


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
    # What to do follows the program's line, under the screen and in the entry.
    way_out = "give it to the page again."
    hint = driver.find_element(By.ID, "hint").text
    said = driver.execute_script(
        "return document.querySelector(arguments[0] + ' .error').textContent", NEWEST)
    if way_out not in hint or not said.startswith(shown + " ") or way_out not in said:
        fail(f"a file changed after it was given: the hint says {hint!r}, the entry {said!r}")


def about_licences(driver):
    """About carries the page's MIT licence and the font's, and no other."""
    about = driver.execute_script("return document.getElementById('about').textContent")
    if "MIT License" not in about or \
            "SIL OPEN FONT LICENSE Version 1.1" not in about or "Terminus Font" not in about or \
            "General Public License" in about:
        fail("About does not carry the MIT licence and Terminus Font's SIL OFL 1.1 alone")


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
    with session(driver, "without WebAssembly"):
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                               {"source": "delete window.WebAssembly;"})
        driver.get("file://" + os.path.abspath(page))
        browser.wait_state(driver, ("failed",), 15)
        shown = driver.find_element(By.ID, "message").text
        if "WebAssembly" not in shown:
            fail(f"without WebAssembly the page says {shown!r}")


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
    with session(browser.start(scratch, downloads)) as driver:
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
        one_run(driver, args, os.path.join(fixtures, "all256.pcx"), "all256.pcx", "ALL256",
                click_screen)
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
        about_licences(driver)
        for entry in driver.get_log("browser"):
            if entry["level"] == "SEVERE":
                fail(f"the browser console: {entry['message']}")
    without_webassembly(page, scratch)
    finish("all page checks passed")


if __name__ == "__main__":
    main()
