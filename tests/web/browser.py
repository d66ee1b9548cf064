"""A private headless Chromium on the page, for the page's tests and its
benchmark: a fresh profile in a scratch folder, no network services, and
downloads into a folder of the caller's."""
import os
import re
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver")


class PageError(Exception):
    pass


def start(scratch, downloads, width=1200, height=900):
    profile = os.path.join(scratch, "profile")
    os.makedirs(profile, exist_ok=True)
    os.makedirs(downloads, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile,
                 f"--window-size={width},{height}"):
        options.add_argument(flag)
    # Chromium's sandbox refuses to run as root; everyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


def open_page(driver, page):
    driver.get("file://" + os.path.abspath(page))
    wait_state(driver, ("ready",), 30)


def state(driver):
    return driver.execute_script("return document.body.dataset.state")


def wait_state(driver, wanted, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        now = state(driver)
        if now in wanted:
            return now
        time.sleep(0.02)
    raise PageError(f"the page stayed in state {state(driver)!r}, not {wanted}")


def pick(driver, path):
    """Picks a file through the page's own file input."""
    driver.find_element(By.ID, "file").send_keys(os.path.abspath(path))


def screen(driver):
    cells = driver.execute_script("return window.tinvexScreen()")
    if len(cells) != 4000:
        raise PageError(f"tinvexScreen() gave {len(cells)} numbers, not 4000")
    return bytes(cells)


def wait_file(path, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            return True
        time.sleep(0.05)
    return False


def renderers(profile):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().decode(errors="replace")
            if "--type=renderer" in command and profile in command:
                found.append(pid)
        except OSError:
            continue
    return found


def rss_kib(pids):
    """The largest VmRSS among the renderers."""
    largest = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                match = re.search(r"VmRSS:\s+(\d+) kB", f.read())
            if match:
                largest = max(largest, int(match.group(1)))
        except OSError:
            continue
    return largest


class Sampler(threading.Thread):
    """The renderers' resident memory every 5 ms, its peak kept."""

    def __init__(self, pids):
        super().__init__(daemon=True)
        self.pids, self.peak, self.running = pids, 0, True

    def run(self):
        while self.running:
            self.peak = max(self.peak, rss_kib(self.pids))
            time.sleep(0.005)
