#!/usr/bin/env bash
# The palette file's attributes on a floppy image (imgmount), read back with
# mtools: a replaced hidden or system file keeps those attributes and gets
# the archive bit, as a new file does (XCOPY /M and BACKUP /M take the files
# that have it); a read-only one is kept as it was, with "Cannot write" and
# status 1.
# emulators: dosbox-x
source "$(dirname "$0")/lib/preamble.bash"
export MTOOLS_SKIP_CHECK=1
command -v mattrib >/dev/null || fail "mtools is not installed (Debian package mtools)"

dir=$scratch/c host=$scratch/host
mkdir -p "$dir" "$host"
cp "$TINVEX_COM" "$dir/"
cp "$root/examples/sunset.pcx" "$host/SUNSET.PCX"
(cd "$host" && "$bin" SUNSET </dev/null >/dev/null 2>&1) || fail "the host build failed on the sample"
printf 'old\r\n' >"$scratch/OLD.PAL"

# name | the old palette file's attributes (none: no old file) | those left
cases=("NEW|none|A" "HIDDEN|+h|A H" "SYSTEM|+s -a|A S" "PLAIN|-a|A" "RDONLY|+r -a|R")
image=$dir/A.IMG
mformat -C -f 1440 -i "$image" :: >/dev/null || fail "mformat cannot make a floppy image"
{
    printf 'imgmount a A.IMG -t floppy\r\na:\r\n'
    for entry in "${cases[@]}"; do
        IFS='|' read -r name set _ <<<"$entry"
        mcopy -i "$image" "$host/SUNSET.PCX" "::$name.PCX" || fail "cannot fill the floppy image"
        if [ "$set" != none ]; then
            mcopy -i "$image" "$scratch/OLD.PAL" "::$name.PAL" || fail "cannot fill the floppy image"
            # shellcheck disable=SC2086 # the switches are words
            mattrib -i "$image" $set "::$name.PAL" || fail "mattrib cannot set $set"
        fi
        printf 'C:\\TINVEX %s > C:\\%s.OUT\r\n' "$name" "$name"
        errorlevel_lines "C:\\$name.EL"
        printf 'echo next > C:\\%s.FIN\r\n' "$name"
    done
    printf 'c:\r\nexit\r\n'
} >"$dir/RUN.BAT"

xvfb_start
dos_start "$dir" svga_s3
for entry in "${cases[@]}"; do
    IFS='|' read -r name _ <<<"$entry"
    wait_for_file "$dir/$name.OUT" 30 || fail "$name: the run never started"
    sleep 1 # the run's screen and its key wait come right after
    key_until "$dir/$name.FIN" || fail "$name: the run did not end on a key"
done
dos_wait_end 20 || echo "note: the emulator had to be stopped"

# letters NAME: the attributes mattrib shows (A, H, R, S), in order.
letters() {
    mattrib -i "$image" "::$1" 2>/dev/null | sed 's/::.*//' | grep -o '[AHRS]' | sort | tr '\n' ' ' | sed 's/ $//'
}
failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name set want <<<"$entry"
    problems=()
    have=$(letters "$name.PAL")
    [ "$have" = "$want" ] || problems+=("attributes [$have], not [$want]")
    mcopy -n -i "$image" "::$name.PAL" "$scratch/$name.PAL" 2>/dev/null
    out=$(cat "$dir/$name.OUT" 2>/dev/null)
    status=$(status_of "$dir/$name.EL")
    if [ "$name" = RDONLY ]; then
        cmp -s "$scratch/$name.PAL" "$scratch/OLD.PAL" || problems+=("the old palette file is not kept")
        [ "$out" = "$(printf 'ERROR: Cannot write [%s.PAL].\r\n' "$name")" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 1 ] || problems+=("status $status")
    else
        cmp -s "$scratch/$name.PAL" "$host/SUNSET.PAL" || problems+=("the palette file is not the host build's")
        [ -z "$out" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 0 ] || problems+=("status $status")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $name (old file: $set): ${problems[*]}"
        failures=$((failures + 1))
    else
        echo "ok   $name (old file: $set): left $want"
    fi
done
left=$(mdir -b -i "$image" :: | grep -e '\$\$\$' || true)
[ -z "$left" ] || fail "files left beside: $left"
[ "$failures" -eq 0 ] || fail "$failures attribute case(s) wrong"
echo "a replaced palette file keeps hidden and system and gets the archive bit, as a new one does"
