#!/usr/bin/env bash
# Keys as a person types them at the DOS prompt. The command is typed and
# Enter held for 0.08, 0.15 and 0.3 s: its release comes after the keyboard
# is hooked, and the result box must stay until a new key. At the result
# box Ctrl-C and Shift-A end the run with nothing left at the prompt (no
# stray letter, no ^C), and the prompt takes a typed command afterwards.
# Under DOSBox Ctrl+Break (sent as Pause with Ctrl down) ends the wait too.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"
host_tool dump dos_screen_dump

dir=$scratch/c host=$scratch/host
mkdir -p "$dir" "$host"
cp "$TINVEX_COM" "$SHOWCELL_COM" "$dir/"
$PY "$DOS_LIB/screen_cells.py" chart "$dir/CHART.BIN"
# A small image: the run reaches its key wait before Enter is let go.
cp "$root/tests/fixtures/order.pcx" "$dir/SMALL.PCX"
cp "$root/tests/fixtures/order.pcx" "$host/SMALL.PCX"
(cd "$host" && "$dump" "$host/screen.bin" colour SMALL </dev/null >/dev/null) ||
    fail "the host model's run on SMALL failed"
chart=$scratch/chart.png

xvfb_start
dos_start "$dir" svga_s3 "SHOWCELL.COM CHART.BIN"
wait_for_file "$dir/CHART.RDY" 30 || fail "SHOWCELL.COM never showed the chart"
sleep 0.5
shoot_until "$chart" $PY "$DOS_LIB/screen_cells.py" chart-ok || fail "no picture of the whole chart"
send_key space

box_shown() {
    $PY "$DOS_LIB/screen_cells.py" check "$chart" "$1" "$host/screen.bin" >"$scratch/check.txt"
}
# The prompt, and nothing typed after it (the cursor cell may read as '?').
prompt_empty() {
    $PY "$DOS_LIB/screen_cells.py" text "$chart" "$1" >"$scratch/text.txt" || return 1
    local last
    last=$(grep -v '^$' "$scratch/text.txt" | tail -1)
    ! grep -q '\^C' "$scratch/text.txt" && [[ $last =~ ^C:\\\>[_?]?$ ]]
}
shoot_until "$scratch/prompt0.png" prompt_empty || fail "no empty prompt after SHOWCELL.COM"

run=0
for hold in 0.08 0.15 0.3; do
    run=$((run + 1))
    rm -f "$dir/SMALL.PAL"
    type_keys "tinvex small"
    hold_key Return "$hold"
    wait_for_file "$dir/SMALL.PAL" 30 || fail "Enter held $hold s: no palette file appeared"
    sleep 1.5 # the release came long ago
    if shoot "$scratch/hold$run.png" && box_shown "$scratch/hold$run.png"; then
        echo "ok   Enter held $hold s: the result box stays"
    else
        bad "Enter held $hold s: the result box is gone ($(tail -1 "$scratch/check.txt"))"
    fi
    send_key space
    shoot_until "$scratch/after$run.png" prompt_empty ||
        fail "Enter held $hold s: no empty prompt after a key ($(tail -1 "$scratch/text.txt"))"
done

keys="ctrl+c shift+a"
[ "$EMULATOR" = dosbox ] && keys+=" ctrl+Pause"
for key in $keys; do
    run=$((run + 1))
    rm -f "$dir/SMALL.PAL"
    type_text "tinvex small"
    wait_for_file "$dir/SMALL.PAL" 30 || fail "$key: no palette file appeared"
    sleep 1
    send_key "$key"
    if shoot_until "$scratch/after$run.png" prompt_empty; then
        echo "ok   $key at the result box: nothing at the prompt"
    else
        bad "$key at the result box: the prompt reads [$(grep -v '^$' "$scratch/text.txt" | tail -1)]"
    fi
    type_text "md after$run"
    for i in $(seq 50); do
        [ -d "$dir/AFTER$run" ] && break
        sleep 0.1
    done
    [ -d "$dir/AFTER$run" ] || {
        bad "$key: the prompt did not take the command typed next"
    }
done
type_text "exit"
dos_wait_end 20 || echo "note: the emulator had to be stopped"
[ "$failures" -eq 0 ] || fail "$failures held-key case(s) wrong"
echo "held and modified keys leave the result box and the prompt as they should"
