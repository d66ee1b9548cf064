#!/usr/bin/python3
"""Talks to a running QEMU through its QMP socket, for the FreeDOS tests.

  qmp.py SOCKET screen OUT          saves the text screen (80x25 at B800h,
                                    4000 bytes of character and attribute)
  qmp.py SOCKET wait SECONDS TEXT...
                                    waits until every TEXT is on the text
                                    screen (saved then to SOCKET.screen);
                                    fails after SECONDS
  qmp.py SOCKET gone SECONDS TEXT   waits until TEXT is no longer on it
  qmp.py SOCKET key KEY...          presses and lets go of each key in turn
  qmp.py SOCKET down KEY            presses a key and holds it
  qmp.py SOCKET up KEY              lets it go
  qmp.py SOCKET type TEXT           types TEXT (letters, digits, blanks and
                                    the marks below; upper case with Shift)
  qmp.py SOCKET eject DRIVE         takes the medium out of DRIVE (floppy1:
                                    the second floppy), as an open door
  qmp.py SOCKET quit                ends QEMU

KEY is a QEMU key name (qcode): a, shift, ret, spc, ctrl ...
"""
import json
import socket
import sys
import time

TEXT_BUFFER, TEXT_SIZE = 0xB8000, 4000
MARKS = {" ": "spc", ".": "dot", ",": "comma", "-": "minus", "/": "slash", "\\": "backslash",
         "=": "equal", ";": "semicolon"}


class Qmp:
    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX)
        for _ in range(100):
            try:
                self.socket.connect(path)
                break
            except OSError:
                time.sleep(0.1)
        else:
            sys.exit(f"qmp.py: no QEMU at {path}")
        self.stream = self.socket.makefile("rw")
        self.stream.readline()  # the greeting
        self.call("qmp_capabilities")

    def call(self, command, **arguments):
        self.stream.write(json.dumps({"execute": command, "arguments": arguments}) + "\n")
        self.stream.flush()
        while True:
            line = self.stream.readline()
            if not line:
                sys.exit(f"qmp.py: QEMU went away during {command}")
            answer = json.loads(line)
            if "event" in answer:
                continue
            if "error" in answer:
                sys.exit(f"qmp.py: {command}: {answer['error'].get('desc')}")
            return answer.get("return")

    def screen(self, out):
        self.call("pmemsave", val=TEXT_BUFFER, size=TEXT_SIZE, filename=out)
        with open(out, "rb") as f:
            return f.read()

    def key_event(self, key, down):
        self.call("input-send-event",
                  events=[{"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": key}}}])

    def stroke(self, key, shifted=False):
        if shifted:
            self.key_event("shift", True)
        self.key_event(key, True)
        time.sleep(0.05)
        self.key_event(key, False)
        if shifted:
            self.key_event("shift", False)
        time.sleep(0.05)


def text_of(cells):
    return bytes(cells[0::2]).decode("cp437")


def wait_screen(qmp, out, texts, seconds, present):
    deadline = time.monotonic() + float(seconds)
    while True:
        shown = text_of(qmp.screen(out))
        if all((text in shown) == present for text in texts):
            return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.2)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, verb, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    qmp = Qmp(path)
    scratch = path + ".screen"
    if verb == "screen" and len(args) == 1:
        qmp.screen(args[0])
    elif (verb == "wait" and len(args) >= 2) or (verb == "gone" and len(args) == 2):
        return wait_screen(qmp, scratch, args[1:], args[0], verb == "wait")
    elif verb == "key" and args:
        for key in args:
            qmp.stroke(key)
    elif verb in ("down", "up") and len(args) == 1:
        qmp.key_event(args[0], verb == "down")
    elif verb == "type" and len(args) == 1:
        for c in args[0]:
            if c.isascii() and c.isalnum():
                qmp.stroke(c.lower(), c.isupper())
            elif c in MARKS:
                qmp.stroke(MARKS[c])
            else:
                sys.exit(f"qmp.py: cannot type {c!r}")
    elif verb == "eject" and len(args) == 1:
        qmp.call("eject", device=args[0], force=True)
    elif verb == "quit" and not args:
        qmp.call("quit")
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
