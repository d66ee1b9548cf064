#!/usr/bin/env bash
# Shift, Ctrl and Alt held when TINVEX.COM starts: one let go during the run
# is up for DOS afterwards, one still held is down (the BIOS flags at
# 0040:0017 and 0040:0018, read by VIDMODE.COM KEYS after the run).
# VIDMODE.COM KEYS WAIT holds the batch until the key is down.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

# key | let go during the run or held to the end | the flags after the run
cases=(
    "Shift_L|let go|flags 00 00"
    "Shift_R|let go|flags 00 00"
    "Control_L|let go|flags 00 00"
    "Alt_L|let go|flags 00 00"
    "Shift_L|held|flags 02 00"
    "Control_L|held|flags 04 01"
)
dir=$scratch/c
mkdir -p "$dir"
cp "$TINVEX_COM" "$(dirname "$TINVEX_COM")/VIDMODE.COM" "$dir/"
{
    for i in "${!cases[@]}"; do
        cp "$root/tests/fixtures/order.pcx" "$dir/CASE$i.PCX"
        printf 'VIDMODE.COM keys wait > WAIT%s.TXT\r\nTINVEX.COM case%s\r\n' "$i" "$i"
        printf 'VIDMODE.COM keys > FLAGS%s.TXT\r\n' "$i"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
xvfb_start
dos_start "$dir" svga_s3
for i in "${!cases[@]}"; do
    IFS='|' read -r key how after <<<"${cases[$i]}"
    name="$key $how"
    wait_for_file "$dir/WAIT$i.TXT" 30 || fail "$name: the batch never reached its wait"
    sleep 0.3
    key_down "$key"
    wait_run_screen "$scratch/run$i.png" || fail "$name: the run screen never appeared"
    [ "$how" = "let go" ] && key_up "$key"
    wait_for_file "$dir/CASE$i.PAL" 30 || fail "$name: no palette file appeared"
    sleep 0.5
    key_until "$dir/FLAGS$i.TXT" || fail "$name: the run did not end on a key"
    [ "$how" = held ] && key_up "$key"
    got=$(tr -d '\r\n' <"$dir/FLAGS$i.TXT")
    if [ "$got" = "$after" ]; then
        echo "ok   $name: $got"
    else
        bad "$name: $got, not $after"
    fi
done
dos_wait_end 20 || echo "note: the emulator had to be stopped"
[ "$failures" -eq 0 ] || fail "$failures key case(s) wrong"
echo "Shift, Ctrl and Alt are given back to DOS as they are"
