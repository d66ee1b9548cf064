#!/usr/bin/env bash
# The run in a default xterm (TERM=xterm, no COLORTERM) on a private X
# server, photographed at the key wait by scripts/screenshot.sh (the
# README's picture): the result box is drawn in the 256-colour palette's
# entries, light grey 248 with white 231 and yellow 227, not in xterm's
# named colours (light grey 229,229,229, where white and yellow fade).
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
