#!/usr/bin/env python3
"""Reads a terminal's screen as tmux captured it (capture-pane -e -p -N) and
checks it cell by cell: character, foreground and background.

    terminal_screen.py check GOLDEN CAPTURE ansi|256|truecolor|mono COLUMNS ROWS
    terminal_screen.py view GOLDEN CAPTURE ansi|256|truecolor|mono COLUMNS ROWS
    terminal_screen.py blank CAPTURE ansi|256|truecolor|mono|default COLUMNS ROWS
    terminal_screen.py frames TRACE [MINIMUM]

`check` compares with a golden screen of make_screens.py, in PC colours,
decoded from what the terminal holds: the 16 ANSI colours by name, the
256-colour palette's entries nearest the VGA colours, the exact VGA values
in 24 bits, or renditions only in monochrome. The part
of the PC screen that fits the capture is compared; a larger capture must
be empty around it. `blank` checks the screen a run leaves: every cell a
blank, white on black (or in the terminal's own colours: `default`, the
user's empty screen back from the alternate one). `frames` reads an strace log of the program's
writes and checks that the progress bar grew over several frames.
"""
import re
import sys

VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
# ANSI colour numbers by name: the PC's blue (1) is ANSI's 4, its red (4) ANSI's 1.
ANSI_OF_PC = {0: 0, 1: 4, 2: 2, 3: 6, 4: 1, 5: 5, 6: 3, 7: 7}
# The 256-colour palette's entries for the PC colours 0 to 15.
PALETTE_OF_PC = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey", "dark grey",
         "light blue", "light green", "light cyan", "light red", "light magenta", "yellow",
         "white"]


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "underline", "blink", "reverse", "hidden")

    def describe(self):
        flags = [n for n in ("bold", "underline", "blink", "reverse", "hidden") if getattr(self, n)]
        return "%r fg %s bg %s%s" % (self.char, self.fg, self.bg,
                                      " " + "+".join(flags) if flags else "")


class State:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = self.bg = None
        self.bold = self.underline = self.blink = self.reverse = self.hidden = False

    def apply(self, params):
        tokens = []
        for part in (params.split(";") if params else ["0"]):
            if ":" in part:  # 38:2::r:g:b and the like
                sub = part.split(":")
                if len(sub) >= 6 and sub[1] == "2":
                    sub = sub[:2] + sub[-3:]
                tokens.extend(sub)
            else:
                tokens.append(part)
        values = [int(t) if t else 0 for t in tokens]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 4:
                self.underline = True
            elif v == 5:
                self.blink = True
            elif v == 7:
                self.reverse = True
            elif v == 8:
                self.hidden = True
            elif v == 22:
                self.bold = False
            elif v == 24:
                self.underline = False
            elif v == 25:
                self.blink = False
            elif v == 27:
                self.reverse = False
            elif v == 28:
                self.hidden = False
            elif 30 <= v <= 37:
                self.fg = ("ansi", v - 30)
            elif 90 <= v <= 97:
                self.fg = ("ansi", v - 90 + 8)
            elif 40 <= v <= 47:
                self.bg = ("ansi", v - 40)
            elif 100 <= v <= 107:
                self.bg = ("ansi", v - 100 + 8)
            elif v == 39:
                self.fg = None
            elif v == 49:
                self.bg = None
            elif v in (38, 48) and i + 1 < len(values):
                if values[i + 1] == 5 and i + 2 < len(values):
                    colour = ("256", values[i + 2])
                    i += 2
                elif values[i + 1] == 2 and i + 4 < len(values):
                    colour = ("rgb",) + tuple(values[i + 2:i + 5])
                    i += 4
                else:
                    colour = ("?", values[i + 1])
                    i += 1
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def cell(self, char):
        c = Cell()
        c.char, c.fg, c.bg = char, self.fg, self.bg
        c.bold, c.underline, c.blink = self.bold, self.underline, self.blink
        c.reverse, c.hidden = self.reverse, self.hidden
        return c


ESCAPE = re.compile(r"\x1b\[([0-9;:]*)([A-Za-z])|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")


def parse(path, columns, rows_wanted):
    """The capture as rows of cells. tmux carries the rendition from one
    line to the next, and leaves out blanks that have no colours at the
    end of a line: they come back as such."""
    text = open(path, encoding="utf-8", errors="replace").read()
    rows = []
    state = State()
    for line in text.split("\n"):
        cells = []
        at = 0
        for m in ESCAPE.finditer(line):
            cells.extend(state.cell(ch) for ch in line[at:m.start()])
            if m.group(2) == "m":
                state.apply(m.group(1))
            at = m.end()
        cells.extend(state.cell(ch) for ch in line[at:])
        rows.append(cells)
    rows = rows[:rows_wanted]
    rows += [[] for _ in range(rows_wanted - len(rows))]
    for cells in rows:
        while len(cells) < columns:
            cells.append(State().cell(" "))
    return rows


def read_golden(path):
    lines = [l.rstrip("\n") for l in open(path, encoding="utf-8") if not l.startswith("#")]
    chars = lines[:25]
    attrs = [[int(l[i:i + 2], 16) for i in range(0, 160, 2)] for l in lines[25:50]]
    assert len(chars) == 25 and all(len(r) == 80 for r in chars), "golden characters"
    assert len(attrs) == 25 and all(len(r) == 80 for r in attrs), "golden attributes"
    return chars, attrs


def pc_colour(colour, mode):
    """The PC colour number a terminal colour stands for, or None."""
    if colour is None:
        return None
    if mode == "256":
        if colour[0] == "256" and colour[1] in PALETTE_OF_PC:
            return PALETTE_OF_PC.index(colour[1])
        return None
    if mode == "truecolor":
        if colour[0] == "rgb" and tuple(colour[1:]) in VGA:
            return VGA.index(tuple(colour[1:]))
        return None
    if colour[0] == "ansi":
        for pc, ansi in ANSI_OF_PC.items():
            if colour[1] == ansi:
                return pc
            if colour[1] == ansi + 8:
                return pc + 8
    return None


def mono_rendition(attr):
    """How a monochrome adapter shows an attribute."""
    fg, bg = attr & 7, attr >> 4 & 7
    if fg == 0 and bg == 0:
        return "hidden"
    if fg == 0 and bg == 7:
        return "reverse"
    return "bright" if attr & 8 else "normal"


def cell_problem(cell, char, attr, mode):
    """What is wrong with a captured cell, or None."""
    if mode == "mono":
        want = mono_rendition(attr)
        want_char = " " if want == "hidden" else char
        if cell.fg is not None or cell.bg is not None:
            return "a colour on a monochrome screen"
        if cell.char != want_char:
            return "character %r, want %r" % (cell.char, want_char)
        if cell.reverse != (want == "reverse"):
            return "reverse video %s, want %s" % (cell.reverse, want)
        if cell.bold != (want == "bright"):
            return "bright %s, want %s" % (cell.bold, want)
        if cell.hidden:
            return "concealed"
        return None
    if cell.char != char:
        return "character %r, want %r" % (cell.char, char)
    if cell.reverse or cell.hidden:
        return "reverse or concealed"
    fg, bg = pc_colour(cell.fg, mode), pc_colour(cell.bg, mode)
    want_fg, want_bg = attr & 15, attr >> 4 & 7
    if fg != want_fg:
        return "foreground %s (%s), want %s" % (cell.fg, NAMES[fg] if fg is not None else "?",
                                               NAMES[want_fg])
    if bg != want_bg:
        return "background %s (%s), want %s" % (cell.bg, NAMES[bg] if bg is not None else "?",
                                               NAMES[want_bg])
    return None


def check(golden, capture, mode, columns, height, skip=0):
    """The capture against the golden screen, whose first skip rows the
    terminal leaves out."""
    chars, attrs = read_golden(golden)
    chars, attrs = chars[skip:], attrs[skip:]
    rows = parse(capture, columns, height)
    problems = []
    height = len(rows)
    width = max((len(r) for r in rows), default=0)
    if height == 0 or width == 0:
        return ["the capture is empty"]
    for r in range(height):
        if len(rows[r]) != width:
            problems.append("row %d has %d cells, not %d" % (r + 1, len(rows[r]), width))
    for r in range(min(25 - skip, height)):
        for c in range(min(80, len(rows[r]))):
            p = cell_problem(rows[r][c], chars[r][c], attrs[r][c], mode)
            if p:
                problems.append("(%d, %d): %s; the terminal has %s"
                                % (c + 1, r + 1, p, rows[r][c].describe()))
    # Around the PC screen a larger terminal holds nothing.
    for r in range(height):
        for c in range(len(rows[r])):
            if r < 25 - skip and c < 80:
                continue
            cell = rows[r][c]
            if cell.char != " " or cell.bg is not None or cell.reverse:
                problems.append("(%d, %d) outside the PC screen: %s" % (c + 1, r + 1, cell.describe()))
    return problems


NOTES = ("The whole screen needs 80x25", "80x25")


def frame_of_box(chars):
    """The result box's frame in the golden screen: (left, top, right, bottom)."""
    for top, line in enumerate(chars):
        left = line.find("\u250c")
        if left >= 0:
            right = line.find("\u2510", left)
            bottom = next(r for r in range(top + 1, 25) if chars[r][left] == "\u2514")
            return left, top, right, bottom
    raise ValueError("no result box in the golden screen")


def view(golden, capture, mode, columns, height):
    """A part of the golden screen with the note in a corner."""
    chars, attrs = read_golden(golden)
    rows = parse(capture, columns, height)
    width = min(columns, 80)
    height = min(height, 25)
    note = next((n for n in NOTES if len(n) <= width), None)
    if note is None:
        return ["no note fits %d columns" % width]
    note_cells = None
    for r in (0, height - 1):
        text = "".join(c.char for c in rows[r][width - len(note):width])
        if text == note and all(cell_problem(c, c.char, 0x70, mode) is None
                                for c in rows[r][width - len(note):width]):
            note_cells = {(width - len(note) + i, r) for i in range(len(note))}
            break
    if note_cells is None:
        return ["no note %r black on light grey in a right corner; the top row reads %r"
                % (note, "".join(c.char for c in rows[0][:width]))]
    best = None
    for oy in range(25 - height + 1):
        for ox in range(80 - width + 1):
            problems = [(c, r) for r in range(height) for c in range(width)
                        if (c, r) not in note_cells
                        and cell_problem(rows[r][c], chars[oy + r][ox + c], attrs[oy + r][ox + c], mode)]
            if best is None or len(problems) < len(best[2]):
                best = (ox, oy, problems)
    ox, oy, problems = best
    out = ["(%d, %d) shows %s, not the screen's (%d, %d)" % (c + 1, r + 1, rows[r][c].describe(),
                                                            ox + c + 1, oy + r + 1)
           for c, r in problems]
    left, top, right, bottom = frame_of_box(chars)
    fits = right - left < width and bottom - top < height
    if fits and not (ox <= left and right < ox + width and oy <= top and bottom < oy + height):
        out.append("the result box (%d-%d, %d-%d) is not whole in the view from (%d, %d)"
                   % (left + 1, right + 1, top + 1, bottom + 1, ox + 1, oy + 1))
    prompt_row = next(r for r in range(25) if "Press a key!" in chars[r])
    start = chars[prompt_row].find("Done, Press a key!")
    if not (oy <= prompt_row < oy + height and ox <= start and start + 18 <= ox + width):
        out.append("the prompt is not in the view from (%d, %d)" % (ox + 1, oy + 1))
    if not out:
        print("the screen from (%d, %d), the note on row %d" % (ox + 1, oy + 1,
                                                              min(r for _, r in note_cells) + 1))
    return out


def blank(capture, mode, columns, height):
    rows = parse(capture, columns, height)
    problems = []
    cells = sum(len(r) for r in rows)
    if cells == 0:
        return ["the capture is empty"]
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell.char != " ":
                problems.append("(%d, %d) is %r, not blank" % (c + 1, r + 1, cell.char))
            elif mode in ("mono", "default"):
                if cell.reverse or cell.fg is not None or cell.bg is not None:
                    problems.append("(%d, %d): %s" % (c + 1, r + 1, cell.describe()))
            elif r < 25 and c < 80 and (pc_colour(cell.fg, mode), pc_colour(cell.bg, mode)) != (15, 0):
                problems.append("(%d, %d) not white on black: %s" % (c + 1, r + 1, cell.describe()))
    return problems


BAR = "\u2588".encode()


def frames(trace):
    """From strace -e write -xx: the writes to standard output, and the bar
    length each one leaves."""
    writes = []
    pattern = re.compile(r'write\(1, "((?:\\x[0-9a-f]{2})*)"')
    for line in open(trace, encoding="ascii", errors="replace"):
        m = pattern.search(line)
        if m:
            writes.append(bytes.fromhex(m.group(1).replace("\\x", "")))
    # A small replay of where the terminal's cursor goes: a frame goes on
    # from where the last one stopped, without a move.
    row = column = 0
    bar = set()
    lengths = []
    token = re.compile(rb"\x1b\[([0-9;?]*)([A-Za-z])|([\xc0-\xff][\x80-\xbf]*|[\x20-\x7f])")
    for data in writes:
        for m in token.finditer(data):
            if m.group(2) == b"H":
                parts = (m.group(1) or b"1;1").split(b";")
                row, column = int(parts[0] or 1), int(parts[1] or 1) if len(parts) > 1 else 1
            elif m.group(3) is not None:
                if row == 20 and 9 <= column <= 70:
                    if m.group(3) == BAR:
                        bar.add(column)
                    else:
                        bar.discard(column)
                column += 1
        lengths.append(len(bar))
    return writes, lengths


def main():
    command = sys.argv[1]
    if command == "check":
        skip = int(sys.argv[7]) if len(sys.argv) > 7 else 0
        problems = check(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]),
                         skip)
    elif command == "view":
        problems = view(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
    elif command == "blank":
        problems = blank(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif command == "frames":
        writes, lengths = frames(sys.argv[2])
        # The bar at the result box is its longest; the final blank screen
        # clears it.
        final = max(lengths, default=0)
        growing = sorted(set(l for l in lengths[:lengths.index(final)] if 0 < l)) if final else []
        print("%d writes to the terminal; the bar grew through %s to %d cells"
              % (len(writes), growing, final))
        problems = []
        minimum = int(sys.argv[3]) if len(sys.argv) > 3 else 3
        if final != 62:
            problems.append("the bar ended at %d cells, not 62" % final)
        if len(growing) < minimum:
            problems.append("fewer than %d frames showed the bar on its way" % minimum)
        if len(writes) > 400:
            problems.append("%d writes: more than frames" % len(writes))
    else:
        sys.exit("unknown command " + command)
    for p in problems[:25]:
        print(p)
    if len(problems) > 25:
        print("... and %d more" % (len(problems) - 25))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
