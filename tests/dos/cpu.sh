#!/usr/bin/env bash
# The processor and DOS version tests at the start of TINVEX.COM. Below a
# 386 (DOSBox-X's 8086 and 286) it prints one line, ends with status 1 and
# writes nothing; on a 386 it runs to the end. Below DOS 3.0 (VER SET) it
# says so, with status 1 (DOS 1 has no status: the next command must still
# run); on DOS 3.0 it goes on.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

# DOSBox 0.74 emulates nothing below a 386.
cpus=(386)
[ "$EMULATOR" = dosbox-x ] && cpus=(8086 286 386)

# check NAME FILE TEXT STATUS: what the run printed and its status.
check() {
    local name=$1 out=$2 text=$3 status=$4 problems=()
    [ "$(cat "$out" 2>/dev/null)" = "$(printf "$text")" ] ||
        problems+=("printed [$(tr '\r\n' '~|' <"$out" 2>/dev/null)]")
    [ "$(status_of "${out%.OUT}.EL")" = "$status" ] || problems+=("status $(status_of "${out%.OUT}.EL"), not $status")
    if [ ${#problems[@]} -gt 0 ]; then
        bad "$name: ${problems[*]}"
    else
        echo "ok   $name"
    fi
}

for cpu in "${cpus[@]}"; do
    dir=$scratch/$cpu
    mkdir -p "$dir"
    cp "$TINVEX_COM" "$dir/"
    cp "$root/examples/sunset.pcx" "$dir/SUNSET.PCX"
    {
        printf 'TINVEX.COM sunset > CPU.OUT\r\n'
        errorlevel_lines CPU.EL
        printf 'echo next > CPU.FIN\r\nexit\r\n'
    } >"$dir/RUN.BAT"
    if [ "$cpu" = 386 ]; then
        xvfb_start
        DOS_CPU=$cpu dos_start "$dir" svga_s3
        wait_for_file "$dir/SUNSET.PAL" 60 || fail "$cpu: no palette file appeared"
        sleep 0.5
        key_until "$dir/CPU.FIN" || fail "$cpu: the run did not end on a key"
        dos_wait_end 20 || echo "note: the emulator had to be stopped"
        check "cputype $cpu: a whole run" "$dir/CPU.OUT" "" 0
        mkdir -p "$scratch/host"
        cp "$dir/SUNSET.PCX" "$scratch/host/"
        (cd "$scratch/host" && "$bin" sunset </dev/null >/dev/null 2>&1)
        cmp -s "$dir/SUNSET.PAL" "$scratch/host/SUNSET.PAL" || {
            bad "cputype $cpu: SUNSET.PAL differs from the host build's"
        }
        dos_cleanup
    else
        DOS_CPU=$cpu dos_batch "$dir"
        check "cputype $cpu: refused" "$dir/CPU.OUT" 'ERROR: TINVEX needs a 386 or later.\r\n' 1
        left=$(cd "$dir" && ls -A | grep -v -x -e TINVEX.COM -e RUN.BAT -e SUNSET.PCX -e 'CPU\..*')
        [ -z "$left" ] || {
            bad "cputype $cpu: files written: $left"
        }
    fi
done

# DOS versions, on the emulator's own processor.
dir=$scratch/versions
mkdir -p "$dir"
cp "$TINVEX_COM" "$dir/"
{
    for version in "2 11:V211" "1 0:V10" "3 0:V30"; do
        printf 'ver set %s\r\nTINVEX.COM > %s.OUT\r\n' "${version%%:*}" "${version#*:}"
        errorlevel_lines "${version#*:}.EL"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
dos_batch "$dir"
check "DOS 2.11: refused" "$dir/V211.OUT" 'ERROR: TINVEX needs DOS 3.0 or later.\r\n' 1
# DOS 1 ends a program without a status: only the text and the next line count.
[ "$(cat "$dir/V10.OUT" 2>/dev/null)" = "$(printf 'ERROR: TINVEX needs DOS 3.0 or later.\r\n')" ] &&
    [ -f "$dir/V10.EL" ] && echo "ok   DOS 1.0: refused" || {
    bad "DOS 1.0: printed [$(tr '\r\n' '~|' <"$dir/V10.OUT" 2>/dev/null)]"
}
check "DOS 3.0: goes on" "$dir/V30.OUT" 'You must specify a filename : TINVEX example.pcx\r\n\r\n' 1
[ "$failures" -eq 0 ] || fail "$failures processor or DOS version case(s) wrong"
echo "older processors and DOS versions are refused with their messages; a 386 and DOS 3.0 run"
