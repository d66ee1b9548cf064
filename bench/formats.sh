#!/usr/bin/env bash
# make bench-formats: the page's picture readers in node on a 100 MB
# indexed PNG and a 100 MB 8-bit BMP of random indices (Pillow writes them
# into BUILD/bench-formats once), each beside the fastest whole read of the
# same file. The target: within three times that read.
#     formats.sh BUILD [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1/bench-formats
rounds=${2:-5}
mkdir -p "$out"
if [ ! -f "$out/noise.png" ] || [ ! -f "$out/noise.bmp" ]; then
    /usr/bin/python3 - "$out" <<'PY'
import os, random, sys
from PIL import Image
out = sys.argv[1]
rnd = random.Random(100)
im = Image.frombytes("P", (10000, 10000), rnd.randbytes(10000 * 10000))
im.putpalette(list(rnd.randbytes(768)))
# Level 1, as a fast encoder writes: random indices barely compress at any level.
im.save(f"{out}/noise.png.part", format="PNG", compress_level=1)
im.save(f"{out}/noise.bmp.part", format="BMP")
for f in ("noise.png", "noise.bmp"):
    os.replace(f"{out}/{f}.part", f"{out}/{f}")
PY
fi
node "$root/bench/formats_bench.js" "$out/noise.png" "$out/noise.bmp" --rounds "$rounds" | tee "$out/result.txt"
awk '{ for (i = 1; i < NF; i++) if ($i == "ratio") { r = $(i + 1) + 0; if (r > 3) bad = 1 } } END { exit bad }' "$out/result.txt" ||
    { echo "bench-formats: a reader took more than three times the whole read" >&2; exit 1; }
