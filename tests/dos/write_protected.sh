#!/usr/bin/env bash
# A run on a write-protected floppy (DOSBox-X mounts the image read-only;
# DOSBox 0.74 cannot): the palette file cannot be written, the result box
# says "Not saved" (the screen the host model shows when its palette file
# cannot be written), a key ends the run, it prints "Cannot write" with
# status 1, and the floppy image is byte for byte as it was. No "Abort,
# Retry, Fail?" waits for a key that the hooked keyboard would never give.
# emulators: dosbox-x
source "$(dirname "$0")/lib/preamble.bash"
host_tool dump dos_screen_dump

dir=$scratch/c host=$scratch/host
mkdir -p "$dir" "$host/SUNSET.PAL"
cp "$TINVEX_COM" "$SHOWCELL_COM" "$dir/"
cp "$root/examples/sunset.pcx" "$dir/SUNSET.PCX"
cp "$root/examples/sunset.pcx" "$host/SUNSET.PCX"
/usr/sbin/mkfs.vfat -C "$dir/A.IMG" 1440 >/dev/null || fail "mkfs.vfat cannot make a floppy image"
$PY "$DOS_LIB/floppy.py" put "$dir/A.IMG" "$TINVEX_COM" "$dir/SUNSET.PCX" || fail "cannot fill the floppy image"
cp "$dir/A.IMG" "$scratch/A.IMG.before"
$PY "$DOS_LIB/screen_cells.py" chart "$dir/CHART.BIN"
# A folder in the palette file's place makes the host model's write fail.
(cd "$host" && "$dump" "$host/screen.bin" colour SUNSET </dev/null >/dev/null)
[ -s "$host/screen.bin" ] || fail "the host model's run did not reach its key wait"
{
    printf 'SHOWCELL.COM CHART.BIN\r\n'
    printf 'imgmount a A.IMG -t floppy -ro\r\na:\r\nTINVEX sunset > C:\\WP.OUT\r\n'
    errorlevel_lines 'C:\WP.EL'
    printf 'c:\r\necho next > WP.FIN\r\nexit\r\n'
} >"$dir/RUN.BAT"

xvfb_start
dos_start "$dir" svga_s3
wait_for_file "$dir/CHART.RDY" 30 || fail "SHOWCELL.COM never showed the chart"
sleep 0.5
chart=$scratch/chart.png
shoot_until "$chart" $PY "$DOS_LIB/screen_cells.py" chart-ok || fail "no picture of the chart"
send_key space
check() {
    $PY "$DOS_LIB/screen_cells.py" check "$chart" "$1" "$host/screen.bin" >"$scratch/check.txt"
}
sleep 2
if shoot_until "$scratch/run.png" check; then
    echo "ok   the result box says Not saved"
else
    bad "the run's screen: $(head -3 "$scratch/check.txt" | tr '\n' ' ')$(tail -1 "$scratch/check.txt")"
fi
key_until "$dir/WP.FIN" || fail "the run did not end on a key"
dos_wait_end 20 || echo "note: the emulator had to be stopped"

out=$(cat "$dir/WP.OUT" 2>/dev/null)
if [ "$out" = "$(printf 'ERROR: Cannot write [SUNSET.PAL].\r\n')" ] && [ "$(status_of "$dir/WP.EL")" = 1 ]; then
    echo "ok   Cannot write, status 1"
else
    bad "printed [$(tr '\r\n' '~|' <"$dir/WP.OUT" 2>/dev/null)], status $(status_of "$dir/WP.EL")"
fi
if cmp -s "$dir/A.IMG" "$scratch/A.IMG.before"; then
    echo "ok   the floppy image is as it was"
else
    bad "the floppy image changed; it holds [$($PY "$DOS_LIB/floppy.py" list "$dir/A.IMG")]"
fi
[ "$failures" -eq 0 ] || fail "$failures write-protected case(s) wrong"
echo "a write-protected floppy gives Not saved and Cannot write, and stays as it was"
