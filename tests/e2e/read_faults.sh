#!/usr/bin/env bash
# Reading the image fails or the image changes while the real program runs:
# a read error (strace fault injection) at the header, in the scan or at the
# colour table; the file cut short, grown or cut below its colour table
# during the run. Each gives no palette file (an old one stays as it was),
# "ERROR: Cannot read [NAME.PCX]." after the run and status 1, in a batch run
# and on the terminal's screen (where the result box says "Not saved").
source "$(dirname "$0")/preamble.bash"
# LeakSanitizer cannot work under strace (ptrace); the leak checks are
# elsewhere.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=99:detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=99"

# A 1000x1000 image of literal pixels (about 1 MB: eight 128 KiB reads).
big=$scratch/big.pcx
"$py" "$root/tests/tools/literal_image.py" "$big" 1000 1000 11
message='ERROR: Cannot read [ROSE.PCX].'

# check WHAT DIR STATUS TEXT: the outcome of the run in DIR.
check() {
    local what=$1 dir=$2 want_status=$3 want_text=$4 status
    status=$(cat "$dir/status")
    if [ "$status" != "$want_status" ] || [ "$(cat "$dir/out")" != "$want_text" ]; then
        bad "$what: status $status (want $want_status), printed [$(head -c 200 "$dir/out")]"
    elif [ "$want_status" != 0 ] && [ "$(cat "$dir/ROSE.PAL")" != old ]; then
        bad "$what: the old palette file changed"
    elif [ -n "$(find "$dir" -name '.TINVEX-*')" ]; then
        bad "$what: a temporary file is left"
    else
        ok "$what"
    fi
}
fresh() {
    dir=$scratch/$1 && mkdir -p "$dir" && cp "$big" "$dir/rose.pcx"
    printf 'old' >"$dir/ROSE.PAL"
}

# --- Read errors, injected into the reads of the image alone (strace -P).
# Reads of the image: 1 the header and the first block, 2..8 the scan (the
# total is reached in the eighth), 9 the colour table.
for when in 1 2 5 8 9; do
    fresh "eio-$when"
    (cd "$dir" && strace -qq -o /dev/null -P rose.pcx -e trace=read -e inject=read:error=EIO:when=$when \
        "$bin" rose </dev/null >out 2>err; echo $? >status)
    check "EIO at read $when of the image" "$dir" 1 "$message"
done
fresh eio-never
(cd "$dir" && strace -qq -o /dev/null -P rose.pcx -e trace=read -e inject=read:error=EIO:when=99 \
    "$bin" rose </dev/null >out 2>err; echo $? >status)
check "no error injected: the same run writes its palette" "$dir" 0 ''
$py "$root/tests/tools/pcx_rules.py" "$big" | cmp -s - "$dir/ROSE.PAL" || bad "the palette file of the clean run is wrong"

# --- The image changes during the run: the scan's third read is held back
# for a moment by strace, and the file is changed meanwhile.
# case: name | what is done to the file
for entry in "cut-short|truncate -s 300000" "cut-below-table|truncate -s 500" \
    "grown|dd if=/dev/zero bs=1 count=100 status=none >>" "same-size|:"; do
    IFS='|' read -r name change <<<"$entry"
    fresh "$name"
    (cd "$dir" && strace -qq -o /dev/null -P rose.pcx -e trace=read \
        -e inject=read:delay_enter=1500000:when=3 "$bin" rose </dev/null >out 2>err
    echo $? >status) &
    sleep 0.5
    eval "$change \"$dir/rose.pcx\""
    wait
    if [ "$name" = same-size ]; then
        check "an image left as it was during the run" "$dir" 0 ''
    else
        check "an image $name during the run" "$dir" 1 "$message"
    fi
done

# --- On the terminal: the result box says so, and the message follows the
# screen's end.
source "$root/tests/e2e/terminal_lib.bash"
fresh terminal
run_prefix=(strace -qq -o /dev/null -P rose.pcx -e trace=read -e inject=read:error=EIO:when=4)
start_run read-terminal "$dir" 80 25 -- rose
if wait_text read-terminal "Not saved, Press a key!" 20; then
    ok "the result box says Not saved"
else
    bad "the result box: $(tmx capture-pane -p -t read-terminal | grep -m1 -e Done -e saved)"
fi
tmx send-keys -t read-terminal x
if ! wait_file "$dir/status" 10; then
    bad "the run on the terminal did not end"
elif [ "$(cat "$dir/status")" != 1 ] || [ "$(cat "$dir/ROSE.PAL")" != old ]; then
    bad "on the terminal: status $(cat "$dir/status"), palette file [$(head -c 30 "$dir/ROSE.PAL")]"
elif ! tmx capture-pane -p -t read-terminal | grep -qxF "$message"; then
    bad "on the terminal the message is missing: $(tmx capture-pane -p -t read-terminal | grep -v '^$' | head -3)"
else
    ok "a read error on the terminal: the message after the screen, status 1, the old file kept"
fi
exit $fail
