#!/usr/bin/env bash
# TINVEX.COM on FreeDOS in QEMU with the picture and an old palette file on
# a second floppy: write-protected, full, and with just the room the new
# file needs while the old one is still there. The first two give the
# "Not saved" screen of the host model (no "Abort, Retry, Fail?" waits for a
# key the hooked keyboard would never give), "Cannot write" and ERRORLEVEL
# 1, and leave the floppy as it was; the third writes the host's palette
# file. A floppy taken out during the scan (of a 1.1 MB picture, at a
# period 386SX's speed) gives "Not saved", "Cannot read" and ERRORLEVEL 1,
# with no prompt either. The boots run side by side.
# emulators: qemu
source "$(dirname "$0")/lib/preamble.bash"
source "$DOS_LIB/freedos.bash"
host_tool dump dos_screen_dump

host=$scratch/host
mkdir -p "$host/done" "$host/refused/SUNSET.PAL"
cp "$root/examples/sunset.pcx" "$host/done/SUNSET.PCX"
cp "$root/examples/sunset.pcx" "$host/refused/SUNSET.PCX"
# A folder in the palette file's place makes the host model's write fail.
for how in done refused; do
    (cd "$host/$how" && "$dump" "$host/$how.screen" colour SUNSET </dev/null >/dev/null)
    [ -s "$host/$how.screen" ] || fail "the host model's run ($how) did not reach its key wait"
done
(cd "$host/done" && "$bin" SUNSET </dev/null >/dev/null 2>&1) || fail "the host build failed on the sample"
printf 'old\r\n' >"$scratch/OLD.PAL"
$PY -c 'import random, sys
from PIL import Image
rng = random.Random(3)
image = Image.new("P", (1000, 1100))
image.putdata(bytes(rng.randrange(1, 192) for _ in range(1000 * 1100)))
image.putpalette([rng.randrange(256) for _ in range(768)])
image.save(sys.argv[1])' "$scratch/BIG.PCX" || fail "Pillow cannot write the large picture"

# free_bytes IMG: what the floppy has left.
free_bytes() {
    mdir -i "$1" :: | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' '
}

# case | the second floppy's drive options | the picture | outcome. The
# floppy taken out comes first: its scan must still run when it is looked at.
cases=(
    "taken out during the scan||BIG|unread"
    "write-protected|,readonly=on|SUNSET|refused"
    "full||SUNSET|refused"
    "room for the new file||SUNSET|done"
)
for i in "${!cases[@]}"; do
    IFS='|' read -r what options picture outcome <<<"${cases[$i]}"
    a=$scratch/A$i.IMG b=$scratch/B$i.IMG
    freedos_floppy "$a"
    put_files "$a" "$TINVEX_COM"
    blank_floppy "$b"
    speed=()
    if [ "$outcome" = unread ]; then
        put_files "$b" "$scratch/BIG.PCX"
        speed=(-icount shift=9,align=on)
    else
        put_files "$b" "$root/examples/sunset.pcx=SUNSET.PCX" "$scratch/OLD.PAL=SUNSET.PAL"
    fi
    if [ "$what" = full ] || [ "$outcome" = done ]; then
        # The filler leaves no cluster, or the one cluster the new file needs.
        keep=0
        [ "$outcome" = done ] && keep=$(($(stat -c %s "$host/done/SUNSET.PAL") + 511))
        head -c $(($(free_bytes "$b") - keep / 512 * 512)) /dev/zero >"$scratch/FILL.BIN"
        put_files "$b" "$scratch/FILL.BIN"
        [ "$(free_bytes "$b")" = $((keep / 512 * 512)) ] || fail "$what: the floppy has $(free_bytes "$b") bytes free"
    fi
    cp "$b" "$b.before"
    mapfile -t status_lines < <(errorlevel_batch 'A:\RUN.EL')
    set_batch "$a" 'B:' "A:\TINVEX $picture > A:\RUN.OUT" "${status_lines[@]}" 'A:'
    freedos_start "case$i" "$a" -drive "file=$b,if=floppy,index=1,format=raw$options" "${speed[@]}"
done

failures=0
for i in "${!cases[@]}"; do
    IFS='|' read -r what _ picture outcome <<<"${cases[$i]}"
    a=$scratch/A$i.IMG b=$scratch/B$i.IMG
    problems=()
    if [ "$outcome" = unread ]; then
        qmp_of "case$i" wait 60 "Create a BIG.PAL" || fail "$what: the run screen never showed"
        qmp_of "case$i" eject floppy1
        qmp_of "case$i" screen "$scratch/case$i.taken"
        screen_text "$scratch/case$i.taken" | grep -q "Press a key!" &&
            fail "$what: the scan was over before the floppy was out (a machine too busy for the test?)"
        if qmp_of "case$i" wait 60 "Not saved, Press a key!"; then
            qmp_of "case$i" key spc
        else
            problems+=("no key wait; the screen: $(screen_text "$QMP_DIR/case$i.qmp.screen" | grep -v '^$' | tr '\n' '|')")
        fi
    elif qmp_of "case$i" wait 60 "Press a key!" "Create a SUNSET.PAL"; then
        cp "$QMP_DIR/case$i.qmp.screen" "$scratch/case$i.screen"
        qmp_of "case$i" key spc
        cmp -s "$scratch/case$i.screen" "$host/$outcome.screen" ||
            problems+=("the screen is not the host model's $outcome one")
    else
        problems+=("no key wait; the screen: $(screen_text "$QMP_DIR/case$i.qmp.screen" | grep -v '^$' | tr '\n' '|')")
    fi
    freedos_wait "case$i" 60 || problems+=("FreeDOS did not finish the batch")
    get_file "$a" RUN.OUT "$scratch/case$i.OUT"
    get_file "$a" RUN.EL "$scratch/case$i.EL"
    status=$(status_of "$scratch/case$i.EL")
    out=$(cat "$scratch/case$i.OUT")
    if [ "$outcome" = unread ]; then
        [ "$out" = "$(printf 'ERROR: Cannot read [BIG.PCX].\r\n')" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 1 ] || problems+=("ERRORLEVEL $status")
    elif [ "$outcome" = refused ]; then
        [ "$out" = "$(printf 'ERROR: Cannot write [SUNSET.PAL].\r\n')" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 1 ] || problems+=("ERRORLEVEL $status")
        cmp -s "$b" "$b.before" || problems+=("the floppy changed; it holds [$(mdir -b -i "$b" :: | tr '\n' ' ')]")
    else
        [ -z "$out" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 0 ] || problems+=("ERRORLEVEL $status")
        get_file "$b" SUNSET.PAL "$scratch/case$i.PAL"
        cmp -s "$scratch/case$i.PAL" "$host/done/SUNSET.PAL" || problems+=("the palette file is not the host build's")
        left=$(mdir -b -i "$b" :: | grep -i -v -e 'SUNSET\.P' -e 'FILL\.BIN' || true)
        [ -z "$left" ] || problems+=("left [$left]")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $what: ${problems[*]}"
        failures=$((failures + 1))
    elif [ "$outcome" = unread ]; then
        echo "ok   $what: Not saved, Cannot read, ERRORLEVEL 1"
    elif [ "$outcome" = refused ]; then
        echo "ok   $what: Not saved, Cannot write, ERRORLEVEL 1, the floppy as it was"
    else
        echo "ok   $what: the host's palette file, ERRORLEVEL 0"
    fi
done
[ "$failures" -eq 0 ] || fail "$failures media case(s) wrong on FreeDOS"
echo "on FreeDOS a write-protected or full floppy keeps the old palette file; one with room takes the new one; one taken out is a read error"
