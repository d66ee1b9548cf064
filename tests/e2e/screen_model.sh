#!/usr/bin/env bash
# The screen that the layout rules and the scan's model draw
# (tests/e2e/golden/make_screens.py over tests/tools/pcx_rules.py) is the
# host model's screen at the key wait, cell for cell, in colour and in
# monochrome: for every fixture, and for a file cut short whose last item is
# a long run, where the bar stops part-filled at that run's last report.
source "$(dirname "$0")/preamble.bash"
dump=$(dirname "$bin")/dos_screen_dump
[ -x "$dump" ] || { echo "FAIL no dos_screen_dump beside $bin"; exit 1; }

cp "$root"/tests/fixtures/*.pcx "$root/examples/sunset.pcx" "$scratch/"
# 10x100 pixels; the data ends in 766 single pixels and a run of 63, so the
# last report is at 828 (52 cells), not at the run's start (48).
$py - "$scratch/cutrun.pcx" <<'PY'
import struct, sys
header = bytearray(128)
header[0:4] = bytes([10, 5, 1, 8])
struct.pack_into("<4h", header, 4, 0, 0, 9, 99)
header[65] = 1
struct.pack_into("<h", header, 66, 10)
open(sys.argv[1], "wb").write(bytes(header) + bytes(766) + bytes([0xFF, 7]))
PY

for image in "$scratch"/*.pcx; do
    name=$(basename "$image" .pcx)
    for mode in colour mono; do
        if ! (cd "$scratch" && "$dump" "$name-$mode.dump" "$mode" "$name" </dev/null >/dev/null 2>&1); then
            bad "$name ($mode): the host run gave no screen"
            continue
        fi
        problem=$($py - "$root" "$scratch" "$name" "$mode" 2>&1 <<'PY'
import sys
root, scratch, name, mode = sys.argv[1:5]
sys.path.insert(0, f"{root}/tests/e2e/golden")
import make_screens
cells = open(f"{scratch}/{name}-{mode}.dump", "rb").read()
s = make_screens.draw(f"{scratch}/{name}.pcx", name, mode == "mono")
wrong = [(r, c) for r in range(1, 26) for c in range(1, 81)
         if (cells[((r - 1) * 80 + c - 1) * 2], cells[((r - 1) * 80 + c - 1) * 2 + 1]) != (s.chars[r][c], s.attrs[r][c])]
if wrong:
    print(f"{len(wrong)} cells differ, the first at column {wrong[0][1]}, row {wrong[0][0]}")
else:
    print("same")
PY
)
        [ "$problem" = same ] && ok "$name ($mode): the model's screen is the program's" || bad "$name ($mode): $problem"
    done
done
exit $fail
