#!/usr/bin/env bash
# TINVEX.COM on a real DOS kernel: FreeDOS booted in QEMU from a copy of its
# boot floppy, its own COMMAND.COM running the batch. Pictures by other
# encoders (an odd width from Pillow, padded; one of over 64 KB from
# ImageMagick; the sample) give the host build's palette file, print nothing
# and leave ERRORLEVEL 0, and the text screen at the key wait (read from
# video memory) is the host model's cell for cell. A palette file that is
# replaced keeps its hidden and system attributes and gets the archive bit,
# as a new one does; a read-only one is kept, with "Cannot write" and
# ERRORLEVEL 1.
# emulators: qemu
source "$(dirname "$0")/lib/preamble.bash"
source "$DOS_LIB/freedos.bash"
host_tool dump dos_screen_dump

host=$scratch/host
mkdir -p "$host"
cp "$root/examples/sunset.pcx" "$host/SUNSET.PCX"
$PY -c 'import random, sys
from PIL import Image
rng = random.Random(5)
image = Image.new("P", (201, 150))
image.putdata([rng.choice((3, 9, 77, 150, 201, 250)) for _ in range(201 * 150)])
image.putpalette([rng.randrange(256) for _ in range(768)])
image.save(sys.argv[1])' "$host/ODD.PCX" || fail "Pillow cannot write the odd-width picture"
convert -seed 7 -size 320x240 plasma:fractal -dither None -colors 256 -type palette \
    "PCX:$host/BIG.PCX" || fail "ImageMagick cannot write the large picture"
[ "$(stat -c %s "$host/BIG.PCX")" -gt 65536 ] || fail "the large picture is not over 64 KB"

pictures=(SUNSET ODD BIG)
# old palette file's attributes (mattrib) | what the run must leave
replaced=("HIDDEN|+h|A H" "SYSTEM|+s -a|A S" "PLAIN|-a|A" "RDONLY|+r -a|R")
floppy=$scratch/A.IMG
freedos_floppy "$floppy"
batch=()
for name in "${pictures[@]}"; do
    (cd "$host" && "$dump" "$host/$name.screen" colour "$name" </dev/null >/dev/null) ||
        fail "the host model's run on $name did not end well"
    put_files "$floppy" "$host/$name.PCX"
done
printf 'old\n' >"$scratch/OLD.PAL"
for entry in "${replaced[@]}"; do
    IFS='|' read -r name attributes _ <<<"$entry"
    put_files "$floppy" "$host/SUNSET.PCX=$name.PCX" "$scratch/OLD.PAL=$name.PAL"
    # shellcheck disable=SC2086 # the attribute switches are words
    mattrib -i "$floppy" $attributes "::$name.PAL" || fail "mattrib cannot set $attributes"
done
put_files "$floppy" "$TINVEX_COM"
runs=("${pictures[@]}" HIDDEN SYSTEM PLAIN RDONLY)
for name in "${runs[@]}"; do
    mapfile -t status_lines < <(errorlevel_batch "$name.EL")
    batch+=("TINVEX $name > $name.OUT" "${status_lines[@]}")
done
set_batch "$floppy" "${batch[@]}"

freedos_start runs "$floppy"
failures=0
for name in "${runs[@]}"; do
    if ! qmp_of runs wait 60 "Press a key!" "Create a $name.PAL"; then
        echo "FAIL $name: the run never reached its key wait; the screen:"
        screen_text "$QMP_DIR/runs.qmp.screen" | sed 's/^/    /'
        failures=$((failures + 1))
        break
    fi
    cp "$QMP_DIR/runs.qmp.screen" "$scratch/$name.screen"
    qmp_of runs key spc
done
freedos_wait runs 60 || fail "FreeDOS did not finish the batch (see $scratch/runs.qemu.log)"

for name in "${pictures[@]}"; do
    problems=()
    (cd "$host" && "$bin" "$name" </dev/null >/dev/null 2>&1) || problems+=("the host build failed")
    get_file "$floppy" "$name.PAL" "$scratch/$name.PAL"
    cmp -s "$scratch/$name.PAL" "$host/$name.PAL" || problems+=("the palette file is not the host build's")
    get_file "$floppy" "$name.OUT" "$scratch/$name.OUT"
    [ -s "$scratch/$name.OUT" ] && problems+=("printed [$(tr '\r\n' '~|' <"$scratch/$name.OUT")]")
    get_file "$floppy" "$name.EL" "$scratch/$name.EL"
    status=$(status_of "$scratch/$name.EL")
    [ "$status" = 0 ] || problems+=("ERRORLEVEL $status")
    if ! cmp -s "$scratch/$name.screen" "$host/$name.screen"; then
        problems+=("the screen differs from the host model's in $(cmp -l "$scratch/$name.screen" "$host/$name.screen" 2>/dev/null | wc -l) bytes")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $name: ${problems[*]}"
        failures=$((failures + 1))
    else
        echo "ok   $name: the host's palette file and screen, ERRORLEVEL 0"
    fi
done

# attributes NAME: the letters mattrib shows for the file (A, H, R, S).
attributes() {
    mattrib -i "$floppy" "::$1" 2>/dev/null | sed 's/::.*//' | grep -o '[AHRS]' | sort | tr '\n' ' ' | sed 's/ $//'
}
(cd "$host" && "$bin" SUNSET </dev/null >/dev/null 2>&1)
new=$(attributes SUNSET.PAL)
[ "$new" = A ] && echo "ok   a new palette file has the archive bit" ||
    {
        echo "FAIL a new palette file has the attributes [$new]"
        failures=$((failures + 1))
    }
for entry in "${replaced[@]}"; do
    IFS='|' read -r name set want <<<"$entry"
    problems=()
    get_file "$floppy" "$name.PAL" "$scratch/$name.PAL"
    get_file "$floppy" "$name.OUT" "$scratch/$name.OUT"
    get_file "$floppy" "$name.EL" "$scratch/$name.EL"
    have=$(attributes "$name.PAL")
    [ "$have" = "$(tr ' ' '\n' <<<"$want" | sort | tr '\n' ' ' | sed 's/ $//')" ] ||
        problems+=("attributes [$have], not [$want]")
    if [ "$name" = RDONLY ]; then
        cmp -s "$scratch/$name.PAL" "$scratch/OLD.PAL" || problems+=("the old palette file is not kept")
        [ "$(cat "$scratch/$name.OUT")" = "$(printf 'ERROR: Cannot write [%s.PAL].\r\n' "$name")" ] ||
            problems+=("printed [$(tr '\r\n' '~|' <"$scratch/$name.OUT")]")
        [ "$(status_of "$scratch/$name.EL")" = 1 ] || problems+=("ERRORLEVEL $(status_of "$scratch/$name.EL")")
    else
        cmp -s "$scratch/$name.PAL" "$host/SUNSET.PAL" || problems+=("the palette file is not the host build's")
        [ -s "$scratch/$name.OUT" ] && problems+=("printed [$(tr '\r\n' '~|' <"$scratch/$name.OUT")]")
        [ "$(status_of "$scratch/$name.EL")" = 0 ] || problems+=("ERRORLEVEL $(status_of "$scratch/$name.EL")")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL an old palette file $set: ${problems[*]}"
        failures=$((failures + 1))
    else
        echo "ok   an old palette file $set: left $want"
    fi
done
left=$(mdir -b -i "$floppy" :: | grep -i -e 'TINVEX..\.\$\$\$' || true)
[ -z "$left" ] || {
    echo "FAIL files left beside: $left"
    failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || fail "$failures case(s) wrong on FreeDOS"
echo "on FreeDOS the pictures give the host's palette files and screens, and the attributes hold"
