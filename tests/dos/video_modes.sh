#!/usr/bin/env bash
# TINVEX.COM started in another text mode than 80x25 (40 columns, 43 or 50
# lines) or in a graphics mode: the run's screen is the 80x25 one, cell by
# cell the host model's, and afterwards the BIOS reports the mode, columns
# and rows found before the run. VIDMODE.COM sets the mode before and shows
# it after.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"
host_tool dump dos_screen_dump

# machine | VIDMODE.COM arguments | what the BIOS reports after the run
cases=(
    "svga_s3|1|mode 01h, 40 columns, 25 rows"
    "svga_s3|0|mode 00h, 40 columns, 25 rows"
    "svga_s3|3 50|mode 03h, 80 columns, 50 rows"
    "svga_s3|13|mode 13h, 40 columns, 25 rows"
    "svga_s3|12|mode 12h, 80 columns, 30 rows"
    "svga_s3|3|mode 03h, 80 columns, 25 rows"
    "svga_s3|3 25 1|mode 03h, 80 columns, 25 rows, page 1"
    "svga_s3|101|mode 69h, 80 columns, 30 rows, VESA mode 101h"
    "ega|3 43|mode 03h, 80 columns, 43 rows"
)
host=$scratch/host
mkdir -p "$host"
for i in "${!cases[@]}"; do
    cp "$root/tests/fixtures/order.pcx" "$host/CASE$i.PCX"
    (cd "$host" && "$dump" "$host/case$i.bin" colour "CASE$i" </dev/null >/dev/null) ||
        fail "the host model's run on CASE$i failed"
done
xvfb_start
for machine in svga_s3 ega; do
    dir=$scratch/$machine
    mkdir -p "$dir"
    cp "$TINVEX_COM" "$SHOWCELL_COM" "$(dirname "$TINVEX_COM")/VIDMODE.COM" "$dir/"
    $PY "$DOS_LIB/screen_cells.py" chart "$dir/CHART.BIN"
    numbers=()
    {
        printf 'SHOWCELL.COM CHART.BIN\r\n'
        for i in "${!cases[@]}"; do
            IFS='|' read -r m args _ <<<"${cases[$i]}"
            [ "$m" = "$machine" ] || continue
            numbers+=("$i")
            cp "$root/tests/fixtures/order.pcx" "$dir/CASE$i.PCX"
            printf 'VIDMODE.COM %s\r\nTINVEX.COM case%s\r\nVIDMODE.COM > CASE%s.TXT\r\n' "$args" "$i" "$i"
        done
        printf 'exit\r\n'
    } >"$dir/RUN.BAT"
    dos_start "$dir" "$machine"
    wait_for_file "$dir/CHART.RDY" 30 || fail "$machine: SHOWCELL.COM never showed the chart"
    sleep 0.5
    chart=$scratch/$machine-chart.png
    shoot_until "$chart" $PY "$DOS_LIB/screen_cells.py" chart-ok || fail "$machine: no picture of the chart"
    send_key space
    for i in "${numbers[@]}"; do
        IFS='|' read -r _ args after <<<"${cases[$i]}"
        name="$machine, mode $args"
        wait_for_file "$dir/CASE$i.PAL" 30 || fail "$name: no palette file appeared"
        sleep 0.5
        check() {
            $PY "$DOS_LIB/screen_cells.py" check "$chart" "$1" "$host/case$i.bin" >"$scratch/check.txt"
        }
        if ! shoot_until "$scratch/$machine-case$i.png" check; then
            bad "$name: the run's screen: $(tail -1 "$scratch/check.txt")"
        fi
        key_until "$dir/CASE$i.TXT" || fail "$name: the run did not end on a key"
        got=$(tr -d '\r\n' <"$dir/CASE$i.TXT")
        if [ "$got" = "$after" ]; then
            echo "ok   $name: the screen was 80x25, and after it $got"
        else
            bad "$name: after the run $got, not $after"
        fi
    done
    dos_wait_end 20 || echo "note: the emulator on $machine had to be stopped"
done
[ "$failures" -eq 0 ] || fail "$failures video mode case(s) wrong"
echo "other modes are set to 80x25 for the run and given back after it"
