#!/usr/bin/env bash
# The keyboard in a real terminal (tmux): the result box holds until a key,
# with the process asleep meanwhile; Ctrl-C, Ctrl-Z and Ctrl-\ are keys;
# keys typed during the scan do not end the wait; nothing typed echoes or
# reaches the shell; SIGTERM at the wait gives the terminal back. After
# every run the terminal settings are as before, cursor and autowrap on.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"

# begin NAME [keep]: a fresh folder with the sample image as sunset.pcx
# (unless one is there already), and a run on it in an 80x25 pane.
begin() {
    name=$1
    dir=$scratch/$name
    mkdir -p "$dir"
    [ "${2:-}" = keep ] || cp "$root/examples/sunset.pcx" "$dir/sunset.pcx"
    start_run "$name" "$dir" 80 25 COLORTERM=truecolor -- sunset
}

at_prompt() {
    if wait_text "$name" "Done, Press a key!" 60; then
        return 0
    fi
    fail "$name: the result box never showed"
    tmx kill-session -t "$name"
    return 1
}

still_waiting() {
    sleep "${1:-1}"
    if [ -e "$dir/status" ]; then
        fail "$name: the run ended by itself (status $(cat "$dir/status"))"
        return 1
    fi
    pass "$name: the wait holds without a key"
}

# ended_with STATUS: the run ended, with that status.
ended_with() {
    if ! wait_file "$dir/status" 10; then
        fail "$name: the run did not end"
        return 1
    fi
    local status
    status=$(cat "$dir/status")
    [ "$status" = "$1" ] && pass "$name: status $status" || fail "$name: status $status, want $1"
}

palette_written() {
    if $PYTHON "$root/tests/tools/pcx_rules.py" "$dir/sunset.pcx" | cmp -s - "$dir/SUNSET.PAL"; then
        pass "$name: the palette file is written"
    else
        fail "$name: SUNSET.PAL missing or wrong"
    fi
    local left
    left=$(cd "$dir" && ls -A | grep -v -e '^sunset.pcx$' -e '^SUNSET.PAL$' -e '^run.sh$' \
        -e '^before$' -e '^after$' -e '^status$' -e '^leftover$' -e '^final$' -e '^problems$' \
        -e '^notes$')
    [ -z "$left" ] && pass "$name: no other file left" || fail "$name: left behind: $left"
}

blank_after() {
    capture "$name" "$dir/final"
    if screen blank "$dir/final" truecolor 80 25 > "$dir/problems"; then
        pass "$name: blank screen after the run, nothing echoed"
    else
        fail "$name: the screen after the run:"
        sed 's/^/       /' "$dir/problems" | head -10
    fi
}

# A key ends the wait; meanwhile the process sleeps.
begin hold
if at_prompt; then
    still_waiting 1
    pid=$(program_pid "$name")
    if [ -n "$pid" ] && [ -r "/proc/$pid/stat" ]; then
        t0=$(cpu_ticks "$pid")
        sleep 2
        t1=$(cpu_ticks "$pid")
        # 2 s are 200 ticks; a sleeping process uses none of them.
        if [ $((t1 - t0)) -le 3 ]; then
            pass "$name: $((t1 - t0)) clock ticks of CPU in 2 s of waiting"
        else
            fail "$name: $((t1 - t0)) clock ticks of CPU in 2 s of waiting: it spins"
        fi
    else
        fail "$name: cannot find the program's process"
    fi
    tmx send-keys -t "$name" q
    ended_with 0
    blank_after
    check_terminal_back "$name" "$name" "$dir"
    check_nothing_left "$name" "$dir"
    palette_written
    tmx kill-session -t "$name"
fi

# Keys that would signal or stop a program are only keys here.
keys=(C-c C-z 'C-\')
names=(ctrl-c ctrl-z ctrl-backslash)
for i in 0 1 2; do
    key=${keys[$i]}
    begin "${names[$i]}"
    if at_prompt; then
        tmx send-keys -t "$name" "$key"
        ended_with 0
        check_terminal_back "$name ($key)" "$name" "$dir"
        check_nothing_left "$name ($key)" "$dir"
        palette_written
        tmx kill-session -t "$name"
    fi
done

# A burst of typing at the prompt: the first key ends the wait, the rest
# neither echoes nor reaches the shell. The program is held while the keys
# are typed, so that all of them come before it goes on: more than it
# reads at once, so the unhook must throw the rest away.
begin typing
if at_prompt; then
    pid=$(program_pid "$name")
    kill -STOP "$pid"
    tmx send-keys -t "$name" "echo typed" Enter "ls $(printf '%0150d' 0)" Enter
    sleep 0.2
    kill -CONT "$pid"
    ended_with 0
    blank_after
    check_terminal_back "$name" "$name" "$dir"
    check_nothing_left "$name" "$dir"
    tmx kill-session -t "$name"
fi

# SIGTERM at the wait: the program dies of it, the terminal comes back,
# and keys it had not read yet are thrown away with it.
begin sigterm
if at_prompt; then
    pid=$(program_pid "$name")
    kill -STOP "$pid"
    tmx send-keys -t "$name" "unread" Enter
    sleep 0.2
    kill -TERM "$pid"
    kill -CONT "$pid"
    ended_with 143
    check_terminal_back "$name" "$name" "$dir"
    check_nothing_left "$name" "$dir"
    palette_written
    tmx kill-session -t "$name"
fi

# Keys typed during the scan of a large image are not the key the prompt
# waits for. The program is stopped in mid-scan while the keys are typed,
# so they surely come before the prompt.
mkdir -p "$scratch/scan"
big_image "$scratch/scan/sunset.pcx" 13 120
begin scan keep
tty=$(pane_flag "$name" '#{pane_tty}')
pid=""
for i in $(seq 1 500); do
    pid=$(program_pid "$name")
    [ -n "$pid" ] && break
    sleep 0.01
done
# Raw mode on the pane's terminal: the keyboard is hooked, the scan begins.
for i in $(seq 1 500); do
    stty -a < "$tty" 2>/dev/null | grep -q -- '-icanon' && break
done
if [ -n "$pid" ] && kill -STOP "$pid" 2>/dev/null; then
    # What it wrote before it stopped has reached tmux by now: no prompt
    # on the screen means the key wait has not begun.
    sleep 0.2
    if tmx capture-pane -p -t "$name" | grep -qF "Done, Press a key!"; then
        kill -CONT "$pid"
        echo "skip $name: the scan was over before the keys could be typed"
        tmx send-keys -t "$name" q
    else
        tmx send-keys -t "$name" "typed during the scan" Enter
        sleep 0.2
        kill -CONT "$pid"
        if at_prompt; then
            still_waiting 1
            tmx send-keys -t "$name" q
        fi
    fi
    ended_with 0
    check_terminal_back "$name" "$name" "$dir"
    check_nothing_left "$name" "$dir"
else
    fail "$name: never saw the program take the keyboard"
fi
rm -f "$dir/sunset.pcx"
tmx kill-session -t "$name" 2>/dev/null
finish
