"""What the page's tests share: the native program and the host model run
on the same file, the screens compared cell for cell, the newest result's
links and downloads, files given to the page as a user gives them, and
the images the tests make."""
import contextlib
import os
import shutil
import subprocess
import sys
import time

import browser

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

BAR_ROW, BAR_FIRST, BAR_CELLS = 20, 9, 62


FONT = os.environ.get("TINVEX_PAGE_FONT", "/usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz")

VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what, flush=True)


def sample_in(scratch):
    """The scratch folder made, and the bundled sample copied into it: its path."""
    os.makedirs(scratch, exist_ok=True)
    sample = os.path.join(scratch, "sunset.pcx")
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                             "sunset.pcx"), sample)
    return sample


@contextlib.contextmanager
def session(driver, what=""):
    """A browser's checks: a page that stops answering is one more failure
    (named by what), and the browser always quits."""
    try:
        yield driver
    except browser.PageError as error:
        fail(f"{what}: {error}" if what else str(error))
    finally:
        driver.quit()


def finish(passed):
    """Ends a test: its failures counted, or the line that says all passed."""
    if failures:
        sys.exit(f"{len(failures)} failures")
    print(passed)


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
    """The font's 256 glyphs as Pillow reads the PCF: 16 rows of 8 bits each,
    the leftmost in bit 7 (a glyph the font lacks is blank)."""
    import gzip
    import io
    from PIL import PcfFontFile
    font = PcfFontFile.PcfFontFile(io.BytesIO(gzip.open(FONT).read()))
    glyphs = []
    for code in range(256):
        rows = bytearray(16)
        if font.glyph[code] and font.glyph[code][3]:
            bitmap = font.glyph[code][3].convert("L")
            for y in range(16):
                for x in range(8):
                    if bitmap.getpixel((x, y)):
                        rows[y] |= 0x80 >> x
        glyphs.append(bytes(rows))
    return glyphs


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

NOTICE = "This file does not look like a 256-colour PCX image"
# The native program's way out, and the page's own sentence after it.
WAY_OUT = "Save the picture as a 256-colour PCX (8 bits, one plane) and use that file."
PAGE_WAY_OUT = ("This page also reads pictures with a colour table of up to 256 entries as PNG, GIF, "
                "BMP and IFF (LBM) files.")


def image_table(image):
    with open(image, "rb") as f:
        f.seek(-768, os.SEEK_END)
        return f.read()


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
        f.write(b"\x0c" + bytes(range(256)) * 3)


def header(width, height, bits=8, planes=1):
    head = bytearray(128)
    head[0:4] = bytes([0x0A, 5, 1, bits])
    head[8:12] = (width - 1).to_bytes(2, "little") + (height - 1).to_bytes(2, "little")
    head[65] = planes
    head[66:68] = ((width * bits + 7) // 8).to_bytes(2, "little")
    return bytes(head)

