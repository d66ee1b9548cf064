#!/usr/bin/env bash
# A file that is not a 256-colour PCX image: the 24-bit PCX that Pillow
# writes from an RGB picture is run as any file is (status 0, the palette
# file the rules give), and after the run one line on standard error says
# what it is, in a batch run and, after the answer line, in a shown one.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"
image=$root/tests/fixtures/not256/pil24bit.pcx
notice="This file does not look like a 256-colour PCX image: it is a 24-bit colour PCX (3 planes of 8 bits). Save the picture as a 256-colour PCX (8 bits, one plane) and use that file."

# The independent rules say the same of it.
model=$($PYTHON "$root/tests/tools/pcx_notice.py" "$image")
[ "$model" = "$notice" ] && pass "the rules' notice for the fixture" || fail "the rules say [$model]"

dir=$scratch/batch
mkdir -p "$dir" && cp "$image" "$dir/rgb.pcx"
(cd "$dir" && "$bin" rgb </dev/null >"$dir/out" 2>"$dir/notes")
status=$?
[ "$status" = 0 ] && [ ! -s "$dir/out" ] && pass "batch: status 0, nothing on standard output" ||
    fail "batch: status $status, printed [$(head -c 200 "$dir/out")]"
$PYTHON "$root/tests/tools/pcx_rules.py" "$dir/rgb.pcx" | cmp -s - "$dir/RGB.PAL" &&
    pass "batch: the palette file the rules give" || fail "batch: RGB.PAL missing or wrong"
[ "$(cat "$dir/notes")" = "$notice" ] && pass "batch: the notice on standard error" ||
    fail "batch: standard error [$(cat "$dir/notes")]"

dir=$scratch/shown
mkdir -p "$dir" && cp "$image" "$dir/rgb.pcx"
start_run shown "$dir" 80 25 -- rgb
if wait_text shown "Done, Press a key!"; then
    tmx send-keys -t shown x
    wait_file "$dir/status" 10 && [ "$(cat "$dir/status")" = 0 ] && pass "shown: status 0" ||
        fail "shown: no status 0 after the key"
    want="$(answer_line "$dir/rgb.pcx" RGB.PAL)"$'\n'"$notice"
    [ "$(cat "$dir/notes")" = "$want" ] && pass "shown: the answer line, then the notice" ||
        fail "shown: standard error [$(cat "$dir/notes")], want [$want]"
else
    fail "shown: the result box never showed"
fi

# A 256-colour PCX whose byte before the table cannot be read again (its
# image's last read, an I/O error injected): the run is whole, so status
# 0 and no notice, which would claim a missing table.
dir=$scratch/unread
mkdir -p "$dir" && cp "$root/tests/fixtures/pnmsun33.pcx" "$dir/sun.pcx"
(cd "$dir" && ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$dir/reads" -e trace=openat,read \
    "$bin" sun </dev/null >/dev/null 2>&1)
last=$(awk '/sun\.pcx"/ { split($0, a, "= "); fd = a[2] + 0 }
    /^read\(/ { n++; if (fd != "" && $0 ~ "^read\\(" fd ",") last = n } END { print last }' "$dir/reads")
(cd "$dir" && rm -f SUN.PAL && ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=read \
    -e inject=read:error=EIO:when="${last:-1}" "$bin" sun </dev/null >"$dir/out" 2>"$dir/notes")
status=$?
[ "$status" = 0 ] && [ ! -s "$dir/notes" ] && [ -s "$dir/SUN.PAL" ] &&
    pass "a table marker not read again: status 0, no notice" ||
    fail "a table marker not read again: status $status, standard error [$(cat "$dir/notes")]"
finish
