#!/usr/bin/python3
"""Makes the README's picture of the web page from real runs: the page
opened from disk in headless Chromium in a 1280x720 window, two images
picked one after the other through its file input, photographed at the
second one's key wait: its screen with the result box, its summary and
swatches, and below them the first one's result with its downloads.

    web_screenshot.py [PAGE.html [OUTPUT.png]]     (make web builds the page)
"""
import os
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "web"))
import browser  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

IMAGES = [os.path.join(root, "tests", "fixtures", "imsun37.pcx"),
          os.path.join(root, "examples", "sunset.pcx")]


def main():
    page = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/web/tinvex.html")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "doc/web-page.png")
    if not os.path.exists(page):
        sys.exit(f"web_screenshot: no page at {page} (make web builds it)")
    with tempfile.TemporaryDirectory() as scratch:
        driver = browser.start(scratch, os.path.join(scratch, "downloads"), 1280, 720)
        try:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})
            browser.open_page(driver, page)
            for image in IMAGES:
                browser.pick(driver, image)
                browser.wait_state(driver, ("key-wait",), 30)
                if image != IMAGES[-1]:
                    ActionChains(driver).send_keys(" ").perform()
                    browser.wait_state(driver, ("done",), 10)
            time.sleep(0.3)  # the cursor's blink and the hint are settled
            driver.save_screenshot(out)
            ActionChains(driver).send_keys(" ").perform()
            browser.wait_state(driver, ("done",), 10)
        finally:
            driver.quit()
    print(out)


if __name__ == "__main__":
    main()
