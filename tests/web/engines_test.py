#!/usr/bin/python3
"""The page in the other engines, WebKitGTK (Safari's engine: no BYOB
reader for a File there, so the page reads each slice whole) and Firefox
ESR, beside the Chromium of the other tests: the sample, a picture of two
stray pixels (its counts, where, its picture's pixels), a 24-bit PCX (the
notice's words first, the downloads held back), and pictures the page reads
itself (a transparent PNG under a PCX's name, an animated GIF with a
frame's own colour table: the counts of each table against Pillow's
reading). Where an engine is missing, that part says so and is skipped.

    engines_test.py PAGE.html SCRATCH
"""
import json
import os
import random
import shutil
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402
from pictures_test import wanted_counts  # noqa: E402
from helpers import NOTICE, PAGE_WAY_OUT, WAY_OUT, fail, finish, header  # noqa: E402

NEWEST = "#runs > li:first-child"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "formats")
# Pictures the page reads itself, under the name they are given as.
PICTURES = [("pil2trns.png", "sky.pcx", "a PNG"), ("imlocal.gif", "animation.gif", "a GIF")]
DEEP_NOTICE = (f"{NOTICE}: it is a 24-bit colour PCX (3 planes of 8 bits). {WAY_OUT} "
               f"{PAGE_WAY_OUT}")


def wait(engine, script, what, seconds=30):
    deadline = time.monotonic() + seconds
    while True:
        got = engine.js(script)
        if got:
            return got
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} never came")
        time.sleep(0.1)


def state_is(engine, state, seconds=30):
    wait(engine, f"return document.body.dataset.state === '{state}'", f"the state {state}", seconds)


def run(engine, give, census=True):
    give()
    state_is(engine, "key-wait")
    rows = engine.js("return Array.from(document.querySelectorAll('#screen-text li'),"
                     " li => li.textContent)")
    engine.key()
    state_is(engine, "done")
    if census:
        wait(engine, f"return !!document.querySelector('{NEWEST} .census canvas')", "the picture")
    return rows


def stray(path):
    picture = Image.new("P", (16, 8), 9)
    picture.putpixel((3, 2), 201)
    picture.putpixel((12, 7), 201)
    rng = random.Random(4)
    table = [rng.randrange(256) for _ in range(768)]
    picture.putpalette(table)
    picture.save(path)
    return picture, table


def check(engine, page, scratch):
    what = engine.name
    engine.open("file://" + os.path.abspath(page))
    state_is(engine, "ready")
    features = engine.js("return window.tinvexFeatures()")
    # The sample, as a control.
    rows = run(engine, lambda: engine.click("sample"))
    summary = engine.js(f"return document.querySelector('{NEWEST} .summary').textContent")
    used = engine.js(f"return Array.from(document.querySelectorAll('{NEWEST} .swatch'))"
                     ".filter(s => !s.getAttribute('aria-label').includes('unused')).length")
    if (not any("38/256 used, 85% optimized" in r for r in rows)
            or "SUNSET.PAL lists 39 entries" not in summary or used != 39):
        fail(f"{what}: the sample: {summary!r}, {used} used entries, result row "
             f"{[r for r in rows if 'used' in r]}")
    # Two stray pixels: their count, where, the picture's pixels.
    path = os.path.join(scratch, "stray.pcx")
    picture, table = stray(path)
    run(engine, lambda: engine.pick(path))
    name = engine.js(f"return document.querySelector('{NEWEST} .swatch[data-index=\"201\"]')"
                     ".getAttribute('aria-label')")
    engine.js(f"document.querySelector('{NEWEST} .swatch[data-index=\"201\"]').click()")
    where = engine.js(f"return document.querySelector('{NEWEST} .where').textContent")
    engine.js(f"document.querySelector('{NEWEST} .swatch[data-index=\"9\"]').click()")
    pixels = engine.js(f"const c = document.querySelector('{NEWEST} .census canvas');"
                       "return Array.from(c.getContext('2d').getImageData(0, 0, 16, 8).data)")
    lit = [i for i in range(128) if pixels[4 * i:4 * i + 3] == table[27:30]]
    if (not name.startswith("Index 201: 2 pixels, 1.6%, ")
            or where != "Index 201: 2 pixels, at (3, 2), (12, 7)"
            or lit != [i for i in range(128) if i not in (2 * 16 + 3, 7 * 16 + 12)]):
        fail(f"{what}: the stray pixels: {name!r}, {where!r}, {128 - len(lit)} pixels not lit")
    # A 24-bit PCX: the notice first, the downloads held back.
    deep = os.path.join(scratch, "deep.pcx")
    with open(deep, "wb") as f:
        f.write(header(16, 16, bits=8, planes=3) + bytes(2000))
    run(engine, lambda: engine.pick(deep), census=False)
    got = engine.js(f"const e = document.querySelector('{NEWEST}');"
                    "return [e.children[1].textContent, !!e.querySelector('details.anyway .downloads a'),"
                    " !!e.querySelector(':scope > .downloads')]")
    if got != [DEEP_NOTICE, True, False]:
        fail(f"{what}: a 24-bit PCX: {got}")
    for fixture, name, article in PICTURES:
        with open(os.path.join(FIXTURES, fixture + ".json")) as f:
            reference = json.load(f)
        given = os.path.join(scratch, name)
        shutil.copy(os.path.join(FIXTURES, fixture), given)
        engine.pick(given)
        wait(engine, f"return document.body.dataset.state === 'done' && "
             f"document.querySelector('{NEWEST} h3').textContent === '{name}' && "
             f"!!document.querySelector('{NEWEST} .census canvas')", name)
        got = engine.js(f"const e = document.querySelector('{NEWEST}');"
                        "return [e.querySelector('.summary').textContent, "
                        "Array.from(e.querySelectorAll('.swatches'), l => Array.from(l.children, "
                        "s => [+s.dataset.index, +s.dataset.count, s.getAttribute('aria-label')]))]")
        counts = wanted_counts(reference)
        shown = [{v: c for v, c, _ in table if c} for table in got[1]]
        want = [counts.get(0, {})] + [counts.get(t["id"], {}) for t in reference["tables"]]
        alpha = [label for _, _, label in got[1][0] if "alpha" in label]
        if (not got[0].startswith(f"{name}, {article} image of ") or shown != want
                or bool(alpha) != bool(reference["alpha"])):
            fail(f"{what}: {fixture} as {name}: {got[0]!r}, counts {shown} against {want}, "
                 f"alpha in {len(alpha)} names")
    print(f"{what}: the sample, the stray pixels, a 24-bit PCX and the pictures as in Chromium "
          f"(the page found {engine.js('return window.tinvexFeatures()')}, at the start "
          f"{features})")


def main():
    page, scratch = sys.argv[1:]
    os.makedirs(scratch, exist_ok=True)
    for start in (engines.start_webkit, engines.start_firefox):
        engine, why = start(scratch)
        if engine is None:
            print(f"skipped: {why}")
            continue
        try:
            check(engine, page, scratch)
        except RuntimeError as error:
            fail(f"{engine.name}: {error}")
        finally:
            engine.quit()
    finish("all engine checks passed")


if __name__ == "__main__":
    main()
