#!/usr/bin/env bash
# The run in a default xterm (TERM=xterm, no COLORTERM) on a private X
# server, photographed at the key wait by scripts/screenshot.sh (the
# README's picture): the result box is drawn in the 256-colour palette's
# entries, light grey 248 with white 231 and yellow 227, not in xterm's
# named colours (light grey 229,229,229, where white and yellow fade).
# And in a 40x10 xterm: the view follows the result box, so the prompt is
# in the picture, in one row of whole cells.
source "$(dirname "$0")/preamble.bash"
if ! bash "$root/scripts/screenshot.sh" "$bin" "$scratch/screen.png" > "$scratch/log" 2>&1; then
    echo "FAIL the picture could not be made:"
    sed 's/^/       /' "$scratch/log"
    exit 1
fi
/usr/bin/python3 - "$scratch/screen.png" <<'PY'
import sys
from PIL import Image

picture = Image.open(sys.argv[1]).convert("RGB")
width, height = picture.size
cell_w, cell_h = width // 80, height // 25
failures = 0
# (what, row, first column, length, background, foreground), from 1.
cases = [
    ("the result line", 11, 27, 22, (168, 168, 168), (255, 255, 255)),
    ("Done, Press a key!", 13, 27, 18, (168, 168, 168), (255, 255, 95)),
]
for what, row, column, length, background, foreground in cases:
    box = ((column - 1) * cell_w, (row - 1) * cell_h, (column - 1 + length) * cell_w, row * cell_h)
    colours = {rgb for _, rgb in picture.crop(box).getcolors(1 << 20)}
    if colours == {background, foreground}:
        print("ok   %s: %s on %s, the 256-colour entries" % (what, foreground, background))
    else:
        print("FAIL %s: the cells hold %s, want %s on %s"
              % (what, sorted(colours)[:6], foreground, background))
        failures += 1
sys.exit(1 if failures else 0)
PY
[ $? = 0 ] || exit 1
if ! SCREENSHOT_GEOMETRY=40x10 bash "$root/scripts/screenshot.sh" "$bin" "$scratch/small.png" \
    > "$scratch/log" 2>&1; then
    echo "FAIL the 40x10 picture could not be made:"
    sed 's/^/       /' "$scratch/log"
    exit 1
fi
/usr/bin/python3 - "$scratch/small.png" <<'PY'
import sys
from PIL import Image

picture = Image.open(sys.argv[1]).convert("RGB")
width, height = picture.size
cell_w, cell_h = width // 40, height // 10
yellow, grey = (255, 255, 95), (168, 168, 168)
# The cells holding the prompt's yellow: "Done, Press a key!" is 18 cells,
# 15 of them letters, on the box's light grey.
cells = set()
for row in range(10):
    for column in range(40):
        box = (column * cell_w, row * cell_h, (column + 1) * cell_w, (row + 1) * cell_h)
        colours = {rgb for _, rgb in picture.crop(box).getcolors(1 << 20)}
        if yellow in colours and colours <= {yellow, grey}:
            cells.add((column, row))
rows = {row for _, row in cells}
columns = sorted(column for column, _ in cells)
if len(rows) == 1 and len(cells) == 15 and columns[-1] - columns[0] == 17:
    print("ok   40x10 xterm: the prompt in sight, row %d, columns %d to %d"
          % (rows.pop() + 1, columns[0] + 1, columns[-1] + 1))
    sys.exit(0)
print("FAIL 40x10 xterm: yellow-on-grey cells %s, want the 15 letters of the prompt in one row"
      % sorted(cells)[:20])
sys.exit(1)
PY
