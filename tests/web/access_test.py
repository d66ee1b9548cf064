#!/usr/bin/python3
"""The page to assistive technology, in headless Chromium through its
accessibility tree: the result heard once (one live region holds it, and
the focus after the run lands on the entry's heading, which names the file
only); at the key wait the screen's 25 rows exist as text, the result line
among them, and are gone after it; the colour table's options named with
their counts, "unused" where no pixel has them; and "Clear the list" from
the keyboard moves the focus to the file picker and says "List cleared".

    access_test.py PAGE.html SCRATCH
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from helpers import NEWEST, fail, finish, press_key, sample_in, session  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

RESULT_LINE = "38/256 used, 85% optimized"


def tree(driver):
    """The accessibility tree's nodes: role, name, the roles above."""
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {n["nodeId"]: n for n in nodes}

    def value(n, key):
        return n.get(key, {}).get("value", "")

    out = []
    for n in nodes:
        above, p = [], by_id.get(n.get("parentId"))
        live = False
        while p:
            above.append(value(p, "role"))
            live = live or any(prop["name"] == "live" and prop["value"]["value"] != "off"
                               for prop in p.get("properties", []))
            p = by_id.get(p.get("parentId"))
        out.append({"role": value(n, "role"), "name": value(n, "name"), "above": above,
                    "live": live, "ignored": n.get("ignored", False)})
    return out


def main():
    page, scratch = sys.argv[1:]
    sample = sample_in(scratch)
    with session(browser.start(scratch, os.path.join(scratch, "downloads"))) as driver:
        browser.open_page(driver, page)
        browser.pick(driver, sample)
        browser.wait_state(driver, ("key-wait",), 30)
        nodes = tree(driver)
        texts = [n["name"] for n in nodes if n["role"] == "StaticText" and not n["ignored"]]
        screen_rows = driver.execute_script(
            "return Array.from(document.querySelectorAll('#screen-text li'), li => li.textContent)")
        if len(screen_rows) != 25 or not any(RESULT_LINE in r for r in screen_rows) or \
                not any(RESULT_LINE in t for t in texts):
            fail(f"at the key wait the screen's text has {len(screen_rows)} rows "
                 f"({[r for r in screen_rows if 'used' in r]}); in the tree: "
                 f"{[t for t in texts if 'used' in t]}")
        summary = driver.execute_script(
            "return document.querySelector(arguments[0] + ' .summary').textContent", NEWEST)
        heard = [n for n in nodes if n["role"] == "StaticText" and n["live"] and summary in n["name"]]
        if len(heard) != 1:
            fail(f"the summary is in {len(heard)} live regions, not one")
        press_key(driver)
        browser.wait_state(driver, ("done",), 10)
        deadline = time.monotonic() + 20
        while not driver.execute_script(
                "return !!document.querySelector(arguments[0] + ' .census .swatch')", NEWEST):
            if time.monotonic() > deadline:
                raise browser.PageError("the colour table never came")
            time.sleep(0.05)
        focused = driver.execute_script(
            "const e = document.activeElement; return [e.tagName, e.textContent]")
        if focused != ["H3", "sunset.pcx"]:
            fail(f"after the run the focus is on {focused}, not the entry's heading")
        nodes = tree(driver)
        if any(n["role"] == "listitem" and "list" in n["above"][:1] and not n["ignored"]
               and "used" in n["name"] for n in nodes) or driver.execute_script(
                "return document.getElementById('screen-text').children.length"):
            fail("after the key wait the screen's rows are still there as text")
        options = [n["name"] for n in nodes if n["role"] == "option" and "listbox" in n["above"][:1]]
        unused = [o for o in options if "unused" in o]
        counted = [o for o in options if " pixels, " in o or " pixel, " in o]
        if len(options) != 256 or len(counted) + len(unused) != 256 or len(counted) != 39 - (
                0 if options[0] in counted else 1):
            fail(f"the table's options: {len(options)}, {len(counted)} with counts, "
                 f"{len(unused)} unused; first {options[:1]}")
        # Clear from the keyboard: Tab to it, Enter.
        driver.execute_script("document.getElementById('clear').focus()")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        time.sleep(0.2)
        got = driver.execute_script(
            "return [document.activeElement.id, document.getElementById('summary').textContent,"
            " document.querySelectorAll('#runs > li').length]")
        if got != ["file", "List cleared", 0]:
            fail(f"Clear from the keyboard: focus on {got[0]!r}, the live region says {got[1]!r}, "
                 f"{got[2]} entries left")
    finish("all accessibility checks passed")


if __name__ == "__main__":
    main()
