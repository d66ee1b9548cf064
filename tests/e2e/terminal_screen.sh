#!/usr/bin/env bash
# The run's screen in a real terminal emulator (tmux), read back cell by
# cell at the key wait and compared with golden screens drawn from the
# layout rules: in the 16 ANSI colours, in 24 bits, in the 256-colour
# palette (on the terminal's alternate screen), in monochrome under
# NO_COLOR, on small terminals (60x20, 40x10: the view follows the result
# box, a note says the whole screen needs 80x25; and after the terminal
# grows), on 80x24 (rows 2 to 25: the notice row is the one left out), on a
# large one. Then a key ends the run: a blank white-on-black screen, status
# 0, the terminal as it was, and the answer in one line on standard error.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"
golden=$root/tests/e2e/golden

# compare WHAT NAME GOLDEN MODE COLUMNS ROWS [SKIP]: the pane against a
# golden screen whose first SKIP rows the terminal leaves out; a terminal
# smaller than 80x24 against the part of it its view shows, with the note.
# A frame may reach tmux in pieces: a mismatch is read again a moment later.
compare() {
    local what=$1 name=$2 file=$3 mode=$4 columns=$5 rows=$6 skip=${7:-0} dir=$scratch/$2
    local try how=check
    [ "$columns" -lt 80 ] || [ "$rows" -lt 24 ] && how=view
    for try in 1 2 3 4 5; do
        capture "$name" "$dir/screen"
        if [ $how = view ] &&
            screen view "$file" "$dir/screen" "$mode" "$columns" "$rows" > "$dir/problems"; then
            pass "$what: the result box and its prompt in sight, every cell as laid out;" \
                "$(cat "$dir/problems")"
            return
        fi
        if [ $how = check ] &&
            screen check "$file" "$dir/screen" "$mode" "$columns" "$rows" "$skip" > "$dir/problems"; then
            pass "$what: every cell's character and colours as laid out"
            return
        fi
        sleep 0.2
    done
    fail "$what: the screen differs from $(basename "$file"):"
    sed 's/^/       /' "$dir/problems"
}

# run_case NAME MODE GOLDEN COLUMNS ROWS ENV...
run_case() {
    local name=$1 mode=$2 file=$golden/$3 columns=$4 rows=$5
    shift 5
    local dir=$scratch/$name
    mkdir -p "$dir"
    cp "$root/examples/sunset.pcx" "$dir/"
    start_run "$name" "$dir" "$columns" "$rows" "$@" -- sunset
    if ! wait_text "$name" "Done, Press a key!"; then
        fail "$name: the result box never showed"
        capture "$name" "$dir/screen"
        sed 's/^/       /' "$dir/screen" | head -30
        tmx kill-session -t "$name"
        return
    fi
    local skip=0
    [ "$columns" = 80 ] && [ "$rows" = 24 ] && skip=1
    compare "$name ${columns}x$rows" "$name" "$file" "$mode" "$columns" "$rows" "$skip"
    if [ "$columns" -lt 80 ]; then
        # The terminal grows: the next frame repaints it all.
        tmx resize-window -t "$name" -x 80 -y 25
        sleep 0.3
        compare "$name grown to 80x25" "$name" "$file" "$mode" 80 25
        columns=80 rows=25
    fi
    if [ -e "$dir/status" ]; then
        fail "$name: the run ended without a key"
    fi
    tmx send-keys -t "$name" x
    if ! wait_file "$dir/status" 10; then
        fail "$name: a key did not end the run"
        tmx kill-session -t "$name"
        return
    fi
    local status
    status=$(cat "$dir/status")
    [ "$status" = 0 ] && pass "$name: status 0" || fail "$name: status $status"
    capture "$name" "$dir/final"
    # On an alternate screen the run's blank end is left for the user's own
    # screen, here as empty as before the run.
    local after=$mode
    [ -n "${ALTERNATE:-}" ] && after=default
    if screen blank "$dir/final" "$after" "$columns" "$rows" > "$dir/problems"; then
        pass "$name: the run left a blank screen"
    else
        fail "$name: the screen after the run:"
        sed 's/^/       /' "$dir/problems"
    fi
    local cursor
    cursor=$(pane_flag "$name" '#{cursor_x},#{cursor_y}')
    [ "$cursor" = "0,0" ] && pass "$name: cursor at the top left" || fail "$name: cursor at $cursor"
    check_terminal_back "$name" "$name" "$dir"
    check_nothing_left "$name" "$dir"
    if $PYTHON "$root/tests/tools/pcx_rules.py" "$dir/sunset.pcx" | cmp -s - "$dir/SUNSET.PAL"; then
        pass "$name: SUNSET.PAL written"
    else
        fail "$name: SUNSET.PAL missing or wrong"
    fi
    check_answer "$name" "$dir" "$dir/sunset.pcx" SUNSET.PAL
    tmx kill-session -t "$name"
}

run_case ansi ansi sunset-colour.screen 80 25
run_case truecolor truecolor sunset-colour.screen 80 25 COLORTERM=truecolor
run_case 24bit truecolor sunset-colour.screen 80 25 COLORTERM=24bit
run_case mono mono sunset-mono.screen 80 25 NO_COLOR=1
run_case small ansi sunset-colour.screen 60 20
run_case pane40x10 ansi sunset-colour.screen 40 10
run_case mono40x10 mono sunset-mono.screen 40 10 NO_COLOR=1
run_case default80x24 ansi sunset-colour.screen 80 24
run_case large truecolor sunset-colour.screen 100 30 COLORTERM=truecolor
# A terminal that has 256 colours and an alternate screen, by its TERM.
ALTERNATE=1 run_case palette256 256 sunset-colour.screen 80 25 TERM=xterm-256color
ALTERNATE=1 run_case palette80x24 256 sunset-colour.screen 80 24 TERM=xterm-256color
finish
