#!/usr/bin/env bash
# TINVEX.COM in DOSBox 0.74 on floppy images (imgmount), whose FAT driver
# writes a full disk wrongly and reports success: on a full 360 KB floppy
# the run must say "Cannot write" with ERRORLEVEL 1 before it writes
# anything, so the image stays byte for byte as it was and the old palette
# file with it; a floppy with just the cluster the new file needs (the old
# one still there) takes the host's palette file, and fsck finds it sound.
# In a folder whose entries fill its cluster the new entry makes the folder
# grow: with one cluster free the run is refused in the same way (DOSBox
# would write the folder's new cluster and the file into the root
# directory), with two it writes the file.
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c host=$scratch/host
mkdir -p "$dir" "$host"
cp "$TINVEX_COM" "$dir/"
cp "$root/examples/sunset.pcx" "$host/SUNSET.PCX"
(cd "$host" && "$bin" SUNSET </dev/null >/dev/null 2>&1) || fail "the host build failed on the sample"
printf 'old\r\n' >"$scratch/SUNSET.PAL"
export MTOOLS_SKIP_CHECK=1
command -v mformat >/dev/null || fail "mtools is not installed (Debian package mtools)"

# drive | what | the pictures' folder (- for the root) | clusters of 1 KB
# left free | outcome. PICS holds 32 entries, its cluster's all.
cases=("a|full|-|0|refused" "b|room for the new file|-|1|done"
    "d|a folder that must grow, one cluster free|PICS|1|refused"
    "e|a folder that must grow, two clusters free|PICS|2|done")
for entry in "${cases[@]}"; do
    IFS='|' read -r drive what folder keep _ <<<"$entry"
    image=$dir/${drive^^}.IMG
    mformat -C -f 360 -i "$image" :: >/dev/null || fail "mformat cannot make a 360 KB floppy"
    at=::
    if [ "$folder" != - ]; then
        at=::$folder/
        mmd -i "$image" "::$folder" || fail "cannot make $folder on $image"
        : >"$scratch/EMPTY.TXT"
        # ".", "..", the picture and the old palette file, and these.
        for n in $(seq 28); do
            mcopy -i "$image" "$scratch/EMPTY.TXT" "${at}E$n.TXT" || fail "cannot fill $folder"
        done
    fi
    mcopy -i "$image" "$host/SUNSET.PCX" "$scratch/SUNSET.PAL" "$at" || fail "cannot fill $image"
    free=$(mdir -i "$image" :: | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' ')
    head -c $((free - keep * 1024)) /dev/zero >"$scratch/FILL.BIN"
    mcopy -i "$image" "$scratch/FILL.BIN" :: || fail "cannot fill $image"
    cp "$image" "$scratch/${drive^^}.IMG.before"
done
{
    for entry in "${cases[@]}"; do
        IFS='|' read -r drive _ folder _ <<<"$entry"
        printf 'imgmount %s %s.IMG -t floppy\r\n%s:\r\n' "$drive" "${drive^^}" "$drive"
        [ "$folder" = - ] || printf 'cd \\%s\r\n' "$folder"
        printf 'C:\\TINVEX SUNSET > C:\\%s.OUT\r\n' "${drive^^}"
        errorlevel_lines "C:\\${drive^^}.EL"
        printf 'c:\r\necho next > %s.FIN\r\n' "${drive^^}"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"

xvfb_start
dos_start "$dir" svga_s3
for entry in "${cases[@]}"; do
    IFS='|' read -r drive what _ <<<"$entry"
    wait_for_file "$dir/${drive^^}.OUT" 30 || fail "$what: the run never started"
    sleep 1 # the run's screen and its key wait come right after
    key_until "$dir/${drive^^}.FIN" || fail "$what: the run did not end on a key"
done
dos_wait_end 20 || echo "note: the emulator had to be stopped"

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r drive what folder _ outcome <<<"$entry"
    image=$dir/${drive^^}.IMG
    at=::
    [ "$folder" = - ] || at=::$folder/
    problems=()
    out=$(cat "$dir/${drive^^}.OUT" 2>/dev/null)
    status=$(status_of "$dir/${drive^^}.EL")
    if [ "$outcome" = refused ]; then
        [ "$out" = "$(printf 'ERROR: Cannot write [SUNSET.PAL].\r\n')" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 1 ] || problems+=("ERRORLEVEL $status")
        cmp -s "$image" "$scratch/${drive^^}.IMG.before" ||
            problems+=("the floppy changed; it holds [$(mdir -b -i "$image" :: | tr '\n' ' ')]")
    else
        [ -z "$out" ] || problems+=("printed [$(tr '\r\n' '~|' <<<"$out")]")
        [ "$status" = 0 ] || problems+=("ERRORLEVEL $status")
        mcopy -n -i "$image" "${at}SUNSET.PAL" "$scratch/$drive.PAL" 2>/dev/null
        cmp -s "$scratch/$drive.PAL" "$host/SUNSET.PAL" || problems+=("the palette file is not the host build's")
        left=$(mdir -b -i "$image" "$at" | grep -v -e 'SUNSET\.P' -e 'FILL\.BIN' -e '/E[0-9]*\.TXT' -e "/$folder\$" || true)
        [ -z "$left" ] || problems+=("left [$left]")
    fi
    /usr/sbin/fsck.vfat -n "$image" >"$scratch/$drive.fsck" 2>&1 ||
        problems+=("fsck.vfat: $(grep -v -e '^fsck' -e '^Checking' "$scratch/$drive.fsck" | head -3 | tr '\n' ' ')")
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $what: ${problems[*]}"
        failures=$((failures + 1))
    elif [ "$outcome" = refused ]; then
        echo "ok   $what: Cannot write, ERRORLEVEL 1, the floppy as it was"
    else
        echo "ok   $what: the host's palette file, ERRORLEVEL 0, a sound floppy"
    fi
done
[ "$failures" -eq 0 ] || fail "$failures floppy case(s) wrong in DOSBox"
echo "a full floppy, or one without room for its folder to grow, keeps its old palette file; one with room takes the new one"
