#!/usr/bin/env bash
# The progress bar on a large image, in tmux: the program's writes to the
# terminal are traced, and the bar must be seen to grow over several
# frames, each write a frame, never one per scanned item.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"

if ! command -v strace >/dev/null; then
    echo "FAIL strace is needed to see the program's writes"
    exit 1
fi

dir=$scratch/big
mkdir -p "$dir"
# 12000 x 32000 single-pixel bytes: 384 million items, long enough a scan
# for the bar to be drawn several times at a frame rate, also by an
# optimised build (about 0.1 s there).
big_image "$dir/big.pcx" 7 90 32000

# LeakSanitizer cannot work under a tracer; the rest of the run is the same.
trace=$dir/trace
run_prefix=(strace -o "$trace" -e trace=write -e signal=none -s 1000000 -xx)
start_run big "$dir" 80 25 ASAN_OPTIONS=detect_leaks=0 -- big
run_prefix=()

if wait_text big "Done, Press a key!" 120; then
    pass "the large image reached the key wait"
else
    fail "the large image never reached the key wait"
    # strace cannot work where tracing is not permitted: say so.
    tmx capture-pane -p -t big | grep -v '^$' | head -5 | sed 's/^/       /'
fi
tmx send-keys -t big x
wait_file "$dir/status" 20 && [ "$(cat "$dir/status")" = 0 ] && pass "status 0" || fail "status $(cat "$dir/status" 2>/dev/null)"
if $PYTHON "$root/tests/e2e/terminal_screen.py" frames "$trace" 3 > "$dir/frames"; then
    pass "$(head -1 "$dir/frames")"
else
    fail "progress frames:"
    sed 's/^/       /' "$dir/frames"
fi
rm -f "$dir/big.pcx"
finish
