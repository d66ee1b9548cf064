"""The page's other engines, behind one small interface for its tests:
WebKitGTK through WebKitWebDriver and MiniBrowser (in a private Xvfb), and
Firefox ESR through its own Marionette protocol (Debian has no geckodriver),
each with a fresh profile and no network services. `start_webkit` and
`start_firefox` answer an engine, or None with the reason it is missing."""
import json
import os
import shutil
import socket
import subprocess
import time

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Xvfb:
    """A private X display for a browser that needs one."""

    def __init__(self):
        self.display = None
        for number in range(90, 140):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(
                    f"/tmp/.X{number}-lock"):
                self.process = subprocess.Popen(
                    ["Xvfb", f":{number}", "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + 10
                while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    if self.process.poll() is not None or time.monotonic() > deadline:
                        break
                    time.sleep(0.05)
                else:
                    self.display = f":{number}"
                    return
                self.process.kill()

    def stop(self):
        if self.display:
            self.process.terminate()
            self.process.wait(10)


class WebKit:
    name = "WebKitGTK"

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        self.x = Xvfb()
        if not self.x.display:
            raise RuntimeError("no X display could be started for MiniBrowser")
        os.environ["DISPLAY"] = self.x.display
        options = Options()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        try:
            self.driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver"),
                                              options=options)
        except Exception:
            self.x.stop()
            raise
        self.driver.set_script_timeout(30)

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def pick(self, path):
        self.driver.find_element("id", "file").send_keys(os.path.abspath(path))

    def click(self, element_id):
        self.driver.find_element("id", element_id).click()

    def key(self):
        self.driver.find_element("id", "screen").send_keys("x")

    def quit(self):
        try:
            self.driver.quit()
        finally:
            self.x.stop()


class Firefox:
    """Firefox driven through Marionette: length-prefixed JSON commands."""
    name = "Firefox"

    def __init__(self, scratch):
        profile = os.path.join(scratch, "firefox-profile")
        shutil.rmtree(profile, ignore_errors=True)
        os.makedirs(profile)
        port = free_port()
        prefs = {"marionette.port": port, "browser.shell.checkDefaultBrowser": False,
                 "datareporting.policy.dataSubmissionEnabled": False,
                 "toolkit.telemetry.reportingpolicy.firstRun": False,
                 "browser.aboutwelcome.enabled": False, "app.update.disabledForTesting": True,
                 "network.connectivity-service.enabled": False,
                 "browser.safebrowsing.update.enabled": False}
        with open(os.path.join(profile, "user.js"), "w") as f:
            for key, value in prefs.items():
                f.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        binary = shutil.which("firefox-esr") or shutil.which("firefox")
        self.process = subprocess.Popen(
            [binary, "--headless", "--marionette", "--no-remote", "--profile", profile],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.process.kill()
                    raise RuntimeError("Firefox's Marionette never answered")
                time.sleep(0.2)
        self.buffer = b""
        self.id = 0
        self.receive()  # the server's greeting
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {
            "acceptInsecureCerts": True}}})
        self.command("WebDriver:SetTimeouts", {"script": 30000})

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.socket.recv(65536)
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            rest += self.socket.recv(65536)
        self.buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def command(self, name, parameters=None):
        self.id += 1
        data = json.dumps([0, self.id, name, parameters or {}]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            message = self.receive()
            if message[0] == 1 and message[1] == self.id:
                if message[2]:
                    raise RuntimeError(f"Marionette {name}: {message[2]}")
                result = message[3]
                return result.get("value") if isinstance(result, dict) else result

    def open(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def js(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})

    def element(self, element_id):
        found = self.command("WebDriver:FindElement", {"using": "css selector",
                                                       "value": "#" + element_id})
        return found[ELEMENT] if isinstance(found, dict) else found

    def pick(self, path):
        self.command("WebDriver:ElementSendKeys", {"id": self.element("file"),
                                                   "text": os.path.abspath(path)})

    def click(self, element_id):
        self.command("WebDriver:ElementClick", {"id": self.element(element_id)})

    def key(self):
        self.command("WebDriver:ElementSendKeys", {"id": self.element("screen"), "text": "x"})

    def quit(self):
        try:
            self.command("WebDriver:DeleteSession")
        except (OSError, RuntimeError):
            pass
        self.socket.close()
        self.process.terminate()
        try:
            self.process.wait(15)
        except subprocess.TimeoutExpired:
            self.process.kill()


def start_webkit(scratch):
    if not shutil.which("WebKitWebDriver") or not os.path.exists(MINIBROWSER):
        return None, "WebKitWebDriver or MiniBrowser is missing (webkit2gtk-driver)"
    if not shutil.which("Xvfb"):
        return None, "Xvfb is missing (xvfb)"
    try:
        return WebKit(), None
    except Exception as error:  # the driver's own errors, of many kinds
        return None, f"WebKitGTK could not start: {error}"


def start_firefox(scratch):
    if not (shutil.which("firefox-esr") or shutil.which("firefox")):
        return None, "Firefox is missing (firefox-esr)"
    try:
        return Firefox(scratch), None
    except (OSError, RuntimeError) as error:
        return None, f"Firefox could not start: {error}"
