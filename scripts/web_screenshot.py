#!/usr/bin/python3
"""Makes the README's picture of the web page from real runs: the page
opened from disk in headless Chromium in a 1280x1024 window, an image
picked through its file input and then the sample run by its control,
photographed at the sample's key wait: its screen with the result box, its
summary, downloads, picture and counts sorted by count, the rarest entry
chosen and its pixels lit.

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
from selenium.webdriver.common.by import By  # noqa: E402

IMAGES = [os.path.join(root, "tests", "fixtures", "imsun37.pcx"), None]


def main():
    page = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/web/tinvex.html")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "doc/web-page.png")
    if not os.path.exists(page):
        sys.exit(f"web_screenshot: no page at {page} (make web builds it)")
    with tempfile.TemporaryDirectory() as scratch:
        driver = browser.start(scratch, os.path.join(scratch, "downloads"), 1280, 1024)
        try:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 1280, "height": 1024, "deviceScaleFactor": 1, "mobile": False})
            browser.open_page(driver, page)
            for image in IMAGES:
                if image:
                    browser.pick(driver, image)
                else:
                    driver.find_element(By.ID, "sample").click()
                browser.wait_state(driver, ("key-wait",), 30)
                if image != IMAGES[-1]:
                    ActionChains(driver).send_keys(" ").perform()
                    browser.wait_state(driver, ("done",), 10)
            while not driver.find_elements(By.CSS_SELECTOR, "#runs > li:first-child .swatch"):
                time.sleep(0.05)
            driver.execute_script("""
                const entry = document.querySelector('#runs > li:first-child');
                const sort = entry.querySelector('.sort');
                sort.value = 'count';
                sort.dispatchEvent(new Event('change'));
                entry.querySelector('.swatch').click();
                """)
            time.sleep(0.3)  # the cursor's blink and the hint are settled
            driver.save_screenshot(out)
            ActionChains(driver).send_keys(" ").perform()
            browser.wait_state(driver, ("done",), 10)
        finally:
            driver.quit()
    print(out)


if __name__ == "__main__":
    main()
