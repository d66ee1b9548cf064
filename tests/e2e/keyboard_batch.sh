#!/usr/bin/env bash
# Runs whose standard input or output is not the terminal. Without a
# terminal to show the screen on (a file, a pipe, TERM=dumb) the run is a
# batch run: nothing is drawn, the terminal is not touched, the key wait
# ends at once. With the screen shown and keys from a file or a pipe, each
# byte is a key and the end of the input ends the wait.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"

fresh() {
    name=$1
    dir=$scratch/$name
    mkdir -p "$dir"
    cp "$root/examples/sunset.pcx" "$dir/"
}

# palette_written [batch|shown]: the palette file, and on standard error
# nothing after a batch run (its answer is its status and its file) or the
# line that keeps the answer of a shown one.
palette_written() {
    if $PYTHON "$root/tests/tools/pcx_rules.py" "$dir/sunset.pcx" | cmp -s - "$dir/SUNSET.PAL"; then
        pass "$name: the palette file is written"
    else
        fail "$name: SUNSET.PAL missing or wrong"
    fi
    case ${1:-} in
    batch) [ -s "$dir/notes" ] && fail "$name: standard error [$(head -c 200 "$dir/notes")]" ||
        pass "$name: nothing on standard error" ;;
    shown) check_answer "$name" "$dir" "$dir/sunset.pcx" SUNSET.PAL ;;
    esac
}

ended_with() {
    if ! wait_file "$dir/status" "${2:-10}"; then
        fail "$name: the run did not end"
        return 1
    fi
    local status
    status=$(cat "$dir/status")
    [ "$status" = "$1" ] && pass "$name: status $status" || fail "$name: status $status, want $1"
}

# No terminal at all.
fresh no-terminal
(cd "$dir" && timeout 20 "$bin" sunset </dev/null >"$dir/out" 2>"$dir/notes")
status=$?
[ "$status" = 0 ] && pass "$name: status 0 without waiting" || fail "$name: status $status"
[ -s "$dir/out" ] && fail "$name: printed [$(head -c 80 "$dir/out" | od -c | head -2)]" || pass "$name: printed nothing"
palette_written batch

# Keyboard on the terminal, screen into a file: nothing drawn, no wait,
# the terminal's settings never changed.
fresh output-to-file
run_redirect='> log'
start_run "$name" "$dir" 80 25 -- sunset
run_redirect=""
ended_with 0
[ -s "$dir/log" ] && fail "$name: escape codes in the file: $(head -c 60 "$dir/log" | od -c | head -2)" \
    || pass "$name: the file holds nothing"
check_terminal_back "$name" "$name" "$dir"
palette_written batch
tmx kill-session -t "$name"

# TERM=dumb: the same, on the terminal itself.
fresh dumb
start_run "$name" "$dir" 80 25 TERM=dumb -- sunset
ended_with 0
capture "$name" "$dir/final"
if grep -q $'\x1b\|[^ ]' "$dir/final"; then
    fail "$name: something was drawn: $(head -3 "$dir/final")"
else
    pass "$name: nothing drawn"
fi
check_terminal_back "$name" "$name" "$dir"
palette_written batch
tmx kill-session -t "$name"

# Screen shown, keys from a file: its first byte is the key.
fresh keys-from-file
printf 'k' > "$dir/keys"
run_redirect='< keys'
start_run "$name" "$dir" 80 25 -- sunset
run_redirect=""
ended_with 0
capture "$name" "$dir/final"
screen blank "$dir/final" ansi 80 25 > "$dir/problems" && pass "$name: the screen was shown and cleared" \
    || { fail "$name: the screen after the run:"; head -5 "$dir/problems"; }
check_terminal_back "$name" "$name" "$dir"
palette_written shown
tmx kill-session -t "$name"

# Screen shown, no keys at all: the end of the input ends the wait.
fresh no-keys
run_redirect='< /dev/null'
start_run "$name" "$dir" 80 25 -- sunset
run_redirect=""
ended_with 0
check_terminal_back "$name" "$name" "$dir"
palette_written shown
tmx kill-session -t "$name"

# Screen shown, keys from a pipe that stays open: the wait holds, asleep,
# until a byte comes.
fresh keys-from-pipe
mkfifo "$dir/keys"
exec 9<>"$dir/keys"
run_redirect='< keys'
start_run "$name" "$dir" 80 25 -- sunset
run_redirect=""
if wait_text "$name" "Done, Press a key!" 30; then
    sleep 1
    [ -e "$dir/status" ] && fail "$name: the wait ended without a byte" || pass "$name: the wait holds"
    pid=$(program_pid "$name")
    t0=$(cpu_ticks "$pid")
    sleep 1
    t1=$(cpu_ticks "$pid")
    [ $((t1 - t0)) -le 2 ] && pass "$name: asleep while waiting" || fail "$name: $((t1 - t0)) ticks of CPU in 1 s"
    printf 'k' >&9
    ended_with 0
else
    fail "$name: the result box never showed"
fi
exec 9>&-
check_terminal_back "$name" "$name" "$dir"
tmx kill-session -t "$name"

# Keys from a pipe leave the terminal's own keys alone: Ctrl-C there
# interrupts the run, and the screen is given back all the same.
fresh interrupted
mkfifo "$dir/keys"
exec 9<>"$dir/keys"
run_redirect='< keys'
start_run "$name" "$dir" 80 25 -- sunset
run_redirect=""
if wait_text "$name" "Done, Press a key!" 30; then
    tmx send-keys -t "$name" C-c
    ended_with 130
else
    fail "$name: the result box never showed"
fi
exec 9>&-
check_terminal_back "$name" "$name" "$dir"
tmx kill-session -t "$name"

# Ctrl-Z in an interactive shell stops the run: the terminal is given back
# while it is stopped, and taken again, repainted, when it goes on.
fresh stopped
mkfifo "$dir/keys"
exec 9<>"$dir/keys"
tmx new-session -d -s "$name" -x 80 -y 25 "cd $(printf '%q' "$dir") && PS1='shell> ' bash --norc --noprofile -i"
sleep 0.3
tmx send-keys -t "$name" "env -u COLORTERM -u NO_COLOR $(printf '%q' "$bin") sunset < keys; stty -g > after.new && mv after.new after" Enter
if wait_text "$name" "Done, Press a key!" 30; then
    stty -g < "$(pane_flag "$name" '#{pane_tty}')" > "$dir/before"
    tmx send-keys -t "$name" C-z
    if wait_text "$name" "Stopped" 10; then
        flags=$(pane_flag "$name" '#{cursor_flag}#{wrap_flag}')
        [ "$flags" = 11 ] && pass "$name: while stopped the cursor and autowrap are back" \
            || fail "$name: while stopped: cursor and wrap flags $flags"
        tmx send-keys -t "$name" "fg" Enter
        sleep 0.5
        capture "$name" "$dir/screen"
        if screen check "$root/tests/e2e/golden/sunset-colour.screen" "$dir/screen" 256 80 25 > "$dir/problems"; then
            pass "$name: going on repaints the whole screen"
        else
            fail "$name: the screen after fg:"
            head -5 "$dir/problems"
        fi
        [ "$(pane_flag "$name" '#{wrap_flag}')" = 0 ] && pass "$name: autowrap off again" \
            || fail "$name: autowrap still on after fg"
        printf 'k' >&9
        wait_file "$dir/after" 10 && cmp -s "$dir/before" "$dir/after" \
            && pass "$name: stty -g as before the run" || fail "$name: terminal settings changed"
    else
        fail "$name: Ctrl-Z did not stop the run"
    fi
else
    fail "$name: the result box never showed"
fi
exec 9>&-
tmx kill-session -t "$name"

finish
