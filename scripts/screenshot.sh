#!/usr/bin/env bash
# Makes the README's picture from a real run: the program on the sample image
# in a default 80x25 xterm (TERM=xterm, no COLORTERM: what most users of
# xterm have) on a private X server, photographed at its key wait, then sent
# a key so the run ends as a user's would.
# Usage: scripts/screenshot.sh [PROGRAM [OUTPUT.png]]; SCREENSHOT_GEOMETRY=40x10
# makes the xterm that size instead (a test's small window).
# Needs the Debian packages xvfb, xterm, imagemagick, xdotool, fonts-dejavu-core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/tinvex}")
output=$(realpath -m "${2:-$root/doc/screen.png}")
# Without antialiasing the block characters fill their cells exactly; at
# other sizes or with smoothing, seams show between the cells of the bar.
font=${SCREENSHOT_FONT:-DejaVu Sans Mono:antialias=false}
size=${SCREENSHOT_FONT_SIZE:-15}
geometry=${SCREENSHOT_GEOMETRY:-80x25}

for tool in Xvfb xterm import convert xdotool fc-list; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed" >&2; exit 1; }
done
if ! fc-list "${font%%:*}" | grep -q .; then
    echo "screenshot: the font ${font%%:*} is not installed" >&2
    exit 1
fi
if [ ! -x "$program" ]; then
    echo "screenshot: no program at $program (make build makes it)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tinvex-screenshot.XXXXXX")
xvfb_pid= xterm_pid=
finish() {
    if [ -n "$xterm_pid" ]; then kill "$xterm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "screenshot: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }

cp "$root/examples/sunset.pcx" "$work/sunset.pcx"
# xterm draws the line and block characters itself (forceBoxChars), so the
# cells join without gaps whatever the font.
# Nothing of the caller's terminal reaches the run: xterm sets TERM and
# XTERM_VERSION itself, and the colours are what they make of it.
env -u COLORTERM -u TMUX -u VTE_VERSION -u KONSOLE_VERSION -u WT_SESSION -u TERM_PROGRAM \
    LC_ALL=C.UTF-8 xterm -tn xterm -geometry "$geometry+0+0" -fa "$font" -fs "$size" -u8 \
    -b 0 -bw 0 +sb -bg black -fg grey -title tinvex-screenshot \
    -xrm 'XTerm*forceBoxChars: true' -xrm 'XTerm*allowSendEvents: true' \
    -e sh -c 'cd "$1" && "$2" sunset; echo $? >status' sh "$work" "$program" &
xterm_pid=$!

# The palette file is written just before the result box; give the screen a
# moment to show the box after it.
for _ in $(seq 100); do
    [ -s "$work/SUNSET.PAL" ] && break
    kill -0 "$xterm_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/SUNSET.PAL" ]; then
    echo "screenshot: the run wrote no palette file" >&2
    exit 1
fi
sleep 1
window=$(xdotool search --name '^tinvex-screenshot$' | head -1)
[ -n "$window" ] || { echo "screenshot: no xterm window" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
import -window "$window" "png:$work/screen.png"

# The key that ends the run, typed through the X server's test extension
# into the focused window (the window may be gone before the key is up).
xdotool windowfocus --sync "$window"
xdotool key space
for _ in $(seq 50); do
    [ -s "$work/status" ] && break
    sleep 0.1
done
if [ ! -s "$work/status" ]; then
    echo "screenshot: the run did not end at a key" >&2
    exit 1
fi
status=$(cat "$work/status")
[ "$status" = 0 ] || { echo "screenshot: the run ended with status $status" >&2; exit 1; }
# Strip the time stamps, so an unchanged screen gives an unchanged file.
convert "$work/screen.png" -strip "png:$output"
echo "screenshot: $output"
