#!/usr/bin/env bash
# TINVEX.COM in DOSBox, its image cut short, or one byte of it rewritten
# (same size, a new date and time), on the host while the scan runs (the
# file on the mounted folder changes under DOSBox): "ERROR: Cannot read
# [CUT.PCX]." and status 1, the old palette file kept. The same image
# left alone gives its palette file, byte for byte the rules'. Each run ends
# on a key sent to DOSBox's window.
source "$(dirname "$0")/lib/preamble.bash"

# About 16 MB of single pixels: a scan of some seconds there even at two
# instructions a byte, to be caught in the middle.
image=$scratch/big.pcx
$PY "$root/tests/tools/literal_image.py" "$image" 4000 4000 5
size=$(stat -c %s "$image")

# DOSBox's descriptor of the file, as /proc/PID/fdinfo/FD, or nothing.
fdinfo_of() { # DOSBOX_PID FILE
    local fd
    for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && { echo "/proc/$1/fdinfo/${fd##*/}"; return; }
    done
}

dir=$scratch/c
mkdir -p "$dir"
cp "$TINVEX_COM" "$dir/"
cp "$image" "$dir/CUT.PCX"
cp "$image" "$dir/SAME.PCX"
cp "$image" "$dir/WHOLE.PCX"
# An hour old, so that a rewrite changes the entry's time (2-second steps).
touch -d '-1 hour' "$dir/SAME.PCX"
printf 'old\r\n' >"$dir/CUT.PAL"
printf 'old\r\n' >"$dir/SAME.PAL"
{
    for name in CUT SAME WHOLE; do
        printf 'TINVEX.COM %s > %s.OUT\r\n' "$name" "$name"
        errorlevel_lines "$name.EL"
        printf 'echo next > %s.FIN\r\n' "$name"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"

xvfb_start
dos_start "$dir" svga_s3
# change_midway NAME COMMAND...: waits for the scan of NAME.PCX to be
# under way (a tenth of the file read, and not yet nine tenths: the end of
# the scan is still to come), then runs COMMAND FILE. The descriptor is
# found once and then only its position read, so that a loaded machine
# still looks often enough.
change_midway() {
    local name=$1 done=no pos= tries dosbox_pid= info=
    shift
    for ((tries = 0; tries < 3000; ++tries)); do
        [ -n "$dosbox_pid" ] || dosbox_pid=$(pgrep -P "$DOSBOX_PID" -x dosbox | head -1)
        [ -n "$dosbox_pid" ] && [ -z "$info" ] && info=$(fdinfo_of "$dosbox_pid" "$dir/$name.PCX")
        pos=$([ -n "$info" ] && awk '/^pos:/ { print $2 }' "$info" 2>/dev/null)
        if [ -n "$pos" ] && [ "$pos" -gt $((size / 10)) ]; then
            [ "$pos" -lt $((size / 10 * 9)) ] && "$@" "$dir/$name.PCX" && done=yes
            break
        fi
        [ -n "$info" ] && [ ! -e "$info" ] && info=
        sleep 0.01
    done
    if [ $done != yes ]; then
        bad "the scan of $name was not caught in the middle (position ${pos:-none} of $size)"
    fi
}
# One byte of pixel data already read, rewritten: the size stays.
rewrite_byte() { printf '\001' | dd of="$1" bs=1 seek=1000 conv=notrunc status=none; }
change_midway CUT truncate -s 20000
sleep 1 # the rest of the file is gone: the scan ends, the result box comes
key_until "$dir/CUT.FIN" || echo "note: the first run did not end on a key"
change_midway SAME rewrite_byte
key_until "$dir/SAME.FIN" || echo "note: the second run did not end on a key"
wait_for_file "$dir/WHOLE.PAL" 60 && sleep 0.3
key_until "$dir/WHOLE.FIN" || echo "note: the third run did not end on a key"
dos_wait_end 20 || echo "note: DOSBox had to be stopped"

for name in CUT SAME WHOLE; do
    problems=()
    text=$([ -f "$dir/$name.OUT" ] && tr -d '\r' <"$dir/$name.OUT")
    status=$(status_of "$dir/$name.EL")
    if [ $name != WHOLE ]; then
        [ "$text" = "ERROR: Cannot read [$name.PCX]." ] || problems+=("printed [$text]")
        [ "$status" = 1 ] || problems+=("status $status, not 1")
        [ "$(tr -d '\r' <"$dir/$name.PAL")" = old ] || problems+=("the old palette file changed")
    else
        [ -z "$text" ] || problems+=("printed [$text]")
        [ "$status" = 0 ] || problems+=("status $status, not 0")
        $PY "$root/tests/tools/pcx_rules.py" "$image" | cmp -s - "$dir/WHOLE.PAL" ||
            problems+=("WHOLE.PAL is not the rules' palette file")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        bad "$name: ${problems[*]}"
    else
        echo "ok   $name"
    fi
done
left=$(cd "$dir" && ls -A | grep -v -x -e TINVEX.COM -e RUN.BAT -e '.*\.\(PCX\|PAL\|OUT\|EL\|FIN\)')
[ -z "$left" ] || {
    bad "left behind: $left"
}
[ "$failures" = 0 ] || fail "$failures case(s) wrong"
echo "a file cut short or rewritten under DOS is not read as a whole"
