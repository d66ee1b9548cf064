#!/usr/bin/python3
"""The pictures of other formats on the page, in headless Chromium: every
picture of tests/fixtures/formats/ given as a user gives it (some under a
name that says another format, or none), read by the page itself and not
run by the program. Each entry against what Pillow or netpbm read in the
same file (its .json beside it, from tests/tools/format_reference.py): the
format said, each colour table's entries (none past the file's table, but
the indices past it that pixels use) with their exact counts, the alpha of
a transparent PNG in the entries' names, an animation's own tables listed
apart and said, the palette file's bytes (entry 0 always, 6-bit values, CR
LF, entries past the table black). Each broken file: its one line as the
entry's summary, with the way out that fits it, no downloads, no picture.

    pictures_test.py PAGE.html SOURCE-ROOT SCRATCH
"""
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import NEWEST, download, fail, finish, links, session  # noqa: E402

# Given under another name than its own: the page goes by the contents.
RENAMED = {"pil8.png": "sky.pcx", "imlocal.gif": "animation", "pnm8.ilbm": "planes.bmp",
           "png-rgb.png": "photo.pcx"}
ARTICLES = {"PNG": "a PNG", "GIF": "a GIF", "BMP": "a BMP", "ILBM": "an IFF (LBM)",
            "PBM": "an IFF (LBM)"}
DOWNLOADS = (".PAL", ".gpl", "-jasc.pal", ".act", ".hex")

# A broken file's way out: a picture without a colour table wants saving
# with one, a damaged one saving again, and the rest, cut short, the whole
# file.
NO_TABLE = ("Save the picture with a colour table of up to 256 entries (an indexed or 8-bit "
            "picture) and give the page that file.")
SAVE_AGAIN = "Save the picture again from its paint program, or give the page another copy of the file."
WHOLE_FILE = ("Give the page the whole file: copy or download it again, or save the picture again "
              "from its paint program.")
WAY_OUT_OF = {"bmp-rgb.bmp": NO_TABLE, "png-rgb.png": NO_TABLE, "ilbm-ham.ilbm": NO_TABLE,
              "bmp-rlepast.bmp": SAVE_AGAIN, "gif-badcode.gif": SAVE_AGAIN,
              "gif-huge.gif": SAVE_AGAIN, "png-crc.png": SAVE_AGAIN, "png-zlib.png": SAVE_AGAIN}


def dos_stem(name):
    """The page's DOS stem of a file name (no dots, blanks or odd bytes here)."""
    stem = name.rsplit(".", 1)[0] if "." in name[1:] else name
    return stem.upper()[:8]


def wanted_counts(reference):
    """Each table's counts over the frames that use it, by index."""
    counts = {}
    for frame in reference["frames"]:
        table = counts.setdefault(frame["table"], {})
        for index, count in frame["counts"].items():
            table[int(index)] = table.get(int(index), 0) + count
    return counts


def palette_file(reference, used):
    """The palette file the program writes for the same picture as a
    256-colour PCX: entry 0 and the used entries, 6-bit, past the table black."""
    table = bytes.fromhex(reference["table"])
    lines = ["NeoPaint Palette File", "(C)1992-94 NeoSoft Corp.", "256"]
    for v in sorted({0} | set(used)):
        rgb = table[3 * v:3 * v + 3] if v < reference["entries"] else b"\0\0\0"
        lines.append(" ".join(str(c >> 2) for c in rgb))
    return "".join(line + "\r\n" for line in lines).encode()


def give(driver, path, name, scratch):
    folder = os.path.join(scratch, "given")
    os.makedirs(folder, exist_ok=True)
    given = os.path.join(folder, name)
    shutil.copy(path, given)
    browser.pick(driver, given)
    deadline = time.monotonic() + 30
    while driver.execute_script("const e = document.querySelector(arguments[0] + ' h3');"
                                "return !e || e.textContent !== arguments[1] || "
                                "document.body.dataset.state !== 'done'", NEWEST, name):
        if time.monotonic() > deadline:
            raise browser.PageError(f"{name}: no entry came")
        time.sleep(0.05)
    return driver.execute_script("""
        const e = document.querySelector(arguments[0]);
        return {summary: e.querySelector('.summary').textContent,
                readAs: (e.querySelector('.read-as') || {}).textContent || '',
                notes: Array.from(e.querySelectorAll('.note'), n => n.textContent),
                headings: Array.from(e.querySelectorAll('h4'), h => h.textContent),
                lists: Array.from(e.querySelectorAll('.swatches'), l =>
                    Array.from(l.children, s => [+s.dataset.index, +s.dataset.count,
                                                 s.getAttribute('aria-label')])),
                picture: !!e.querySelector('.census canvas'),
                hint: document.getElementById('hint').textContent,
                keyWait: 'keyWait' in window.tinvexTiming()};""", NEWEST)


def check_picture(driver, path, reference, scratch, downloads):
    name = RENAMED.get(os.path.basename(path), os.path.basename(path))
    what = f"{os.path.basename(path)} as {name!r}"
    got = give(driver, path, name, scratch)
    stem = dos_stem(name)
    article = ARTICLES[reference["format"]]
    if got["keyWait"] or f"is {article} image" not in got["hint"] or "did not run" not in got["hint"]:
        fail(f"{what}: the program ran, or the words under the screen say {got['hint']!r}")
    counts = wanted_counts(reference)
    used = sorted(v for v in counts.get(0, {}) if v)
    listed = len(used) + 1
    summary = (f"{name}, {article} image of {reference['width']}×{reference['height']}: "
               f"{stem}.PAL lists {listed} {'entry' if listed == 1 else 'entries'}")
    if not got["summary"].startswith(summary) or not got["readAs"].startswith("Read by this page as "):
        fail(f"{what}: the summary {got['summary']!r} ({got['readAs']!r}), not {summary!r}...")
    tables = [(0, reference["entries"])] + [(t["id"], t["entries"]) for t in reference["tables"]]
    if len(got["lists"]) != len(tables):
        fail(f"{what}: {len(got['lists'])} colour tables listed, not {len(tables)}")
        return
    for (table, entries), shown in zip(tables, got["lists"]):
        want = counts.get(table, {})
        indices = sorted(set(range(entries)) | set(want))
        if [s[0] for s in shown] != indices or [s[1] for s in shown] != [want.get(v, 0) for v in indices]:
            wrong = next((s for s in shown if s[1] != want.get(s[0], 0)), shown[-1:])
            fail(f"{what}: table {table} lists {len(shown)} entries for {entries}; "
                 f"{wrong} against the reference's {want.get(wrong[0], 0) if wrong else None}")
        for v, _, label in shown:
            if v >= entries and "past the end of the file's" not in label:
                fail(f"{what}: index {v}, past the {entries}-entry table, is named {label!r}")
    if reference["alpha"]:
        alpha = bytes.fromhex(reference["alpha"])
        for v, _, label in got["lists"][0]:
            said = "transparent (alpha 0)" if alpha[v] == 0 else f"alpha {alpha[v]} of 255"
            if (alpha[v] != 255) != (said in label):
                fail(f"{what}: index {v} of alpha {alpha[v]} is named {label!r}")
    said = any(s in n for n in got["notes"] for s in (" has a colour table of its own",
                                                      " have a colour table of their own"))
    if len(tables) > 1 and (not said or len(got["headings"]) != len(tables)):
        fail(f"{what}: the frames' own tables are not said: {got['notes']}, {got['headings']}")
    own = name.rsplit(".", 1)[0] if "." in name[1:] else name
    names = [stem + DOWNLOADS[0]] + [own + s for s in DOWNLOADS[1:]]
    if links(driver) != names:
        fail(f"{what}: downloads {links(driver)}, not {names}")
        return
    pal = download(driver, stem + ".PAL", downloads)
    if pal is not None and pal != palette_file(reference, used):
        fail(f"{what}: {stem}.PAL is {pal!r}, not {palette_file(reference, used)!r}")


def check_broken(driver, path, line, scratch):
    name = RENAMED.get(os.path.basename(path), os.path.basename(path))
    got = give(driver, path, name, scratch)
    way_out = WAY_OUT_OF.get(os.path.basename(path), WHOLE_FILE)
    if got["summary"] != f"{name}: {line} {way_out}" or links(driver) or got["picture"] or \
            got["keyWait"]:
        fail(f"{os.path.basename(path)}: the entry says {got['summary']!r}, with downloads "
             f"{links(driver)}, a picture {got['picture']}, a run {got['keyWait']}")


def main():
    page, root, scratch = sys.argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    downloads = os.path.join(scratch, "downloads")
    fixtures = os.path.join(root, "tests", "fixtures", "formats")
    pictures = sorted(f[:-5] for f in os.listdir(fixtures) if f.endswith(".json"))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "broken_formats.json")) as f:
        broken = json.load(f)
    with session(browser.start(scratch, downloads)) as driver:
        browser.open_page(driver, page)
        for picture in pictures:
            with open(os.path.join(fixtures, picture + ".json")) as f:
                check_picture(driver, os.path.join(fixtures, picture), json.load(f), scratch,
                              downloads)
        for picture, line in sorted(broken.items()):
            check_broken(driver, os.path.join(fixtures, "broken", picture), line, scratch)
        print(f"{len(pictures)} pictures and {len(broken)} broken files as their references say")
        for entry in driver.get_log("browser"):
            if entry["level"] == "SEVERE":
                fail(f"the browser console: {entry['message']}")
    finish("all picture checks passed")


if __name__ == "__main__":
    main()
