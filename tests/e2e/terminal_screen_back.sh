#!/usr/bin/env bash
# The user's screen back, in tmux: a shell's output (seq 1 40) before the
# run is there after it, in the scrollback too, with nothing of the run's
# screen in between; the lines the program prints after the run (the
# answer it keeps, an error and its hint) follow it on the user's screen.
# The same after SIGTERM at the key wait, and while the run is stopped
# (SIGTSTP), which takes its screen again on SIGCONT, or ends at once with
# kill %1. A terminal without an alternate
# screen (TERM=linux) draws over the user's screen as before.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"

# The program as run in each case: what the terminal is comes from TERM alone.
command_for() {
    printf 'env -u COLORTERM -u NO_COLOR -u TMUX -u XTERM_VERSION -u VTE_VERSION'
    printf ' -u KONSOLE_VERSION -u WT_SESSION -u TERM_PROGRAM LANG=C.UTF-8 TERM=%q' "$1"
    printf ' %q sunset' "$bin"
}

# begin NAME TERM [PROMPT]: seq 1 40, then the run, then its status, in an
# 80x25 pane; until the run's screen shows PROMPT.
begin() {
    name=$1
    dir=$scratch/$name
    mkdir -p "$dir"
    cp "$root/examples/sunset.pcx" "$dir/"
    {
        echo 'cd "$1" || exit 1'
        echo 'trap : INT QUIT'
        echo 'seq 1 40'
        command_for "$2"
        echo
        echo 'status=$?; echo "status $status"; echo $status > status.new && mv status.new status'
        echo 'exec sleep 600'
    } > "$dir/run.sh"
    tmx new-session -d -s "$name" -x 80 -y 25 "bash $(printf '%q' "$dir/run.sh") $(printf '%q' "$dir")"
    tmx set-option -t "$name" status off >/dev/null
    wait_text "$name" "${3:-Done, Press a key!}" 30 || fail "$name: the result box never showed"
}

# The whole pane, scrollback and screen, lines that wrapped joined, without
# trailing blank lines.
everything() { tmx capture-pane -p -J -S - -E - -t "$1" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# screen_back NAME LAST...: the pane holds 1 to 40 in order, then exactly
# the lines LAST, and nothing of the run's screen.
screen_back() {
    local what=$1
    shift
    local want
    want=$(seq 1 40; printf '%s\n' "$@")
    everything "$name" > "$dir/pane"
    if [ "$(grep -v '^$' "$dir/pane")" = "$want" ]; then
        pass "$name: $what"
    else
        fail "$name: $what; the pane holds:"
        grep -v '^$' "$dir/pane" | tail -8 | sed 's/^/       /'
    fi
}

pid_of_run() {
    local pid=""
    for _ in $(seq 1 100); do
        pid=$(program_pid "$name")
        [ -n "$pid" ] && break
        sleep 0.05
    done
    echo "$pid"
}

# A key ends the run: the user's screen and its scrollback are back, and
# below them the line that keeps the run's answer.
begin key xterm-256color
tmx send-keys -t "$name" x
wait_file "$dir/status" 10 || fail "$name: a key did not end the run"
screen_back "the screen before the run is there after it, then the answer" \
    "$(answer_line "$dir/sunset.pcx" SUNSET.PAL)" "status 0"
[ "$(pane_flag "$name" '#{alternate_on}')" = 0 ] && pass "$name: off the alternate screen" \
    || fail "$name: still on the alternate screen"
tmx kill-session -t "$name"

# An error after the run follows the user's own output, with the hint that
# a batch run of the same case gives.
mkdir -p "$scratch/error/SUNSET.PAL"
begin error tmux-256color "Not saved, Press a key!"
tmx send-keys -t "$name" x
wait_file "$dir/status" 10 || fail "$name: a key did not end the run"
hint=$(cd "$dir" && "$bin" sunset </dev/null 2>&1 >/dev/null)
[ "$(wc -l <<<"$hint")" = 1 ] || fail "$name: a batch run's hint is [$hint], not one line"
screen_back "the message follows the user's screen" "SUNSET.PAL not saved" \
    "ERROR: Cannot write [SUNSET.PAL]." "$hint" "status 1"
tmx kill-session -t "$name"

# SIGTERM at the key wait gives the screen back as well.
begin sigterm xterm
pid=$(pid_of_run)
kill -TERM "$pid"
wait_file "$dir/status" 10 || fail "$name: SIGTERM did not end the run"
screen_back "the screen is back after SIGTERM" Terminated "status 143"
tmx kill-session -t "$name"

# only_user_lines WHAT: the pane holds 1 to 40 in order and nothing of
# the run's screen (a shell's lines around them are its own).
only_user_lines() {
    everything "$name" > "$dir/pane"
    if [ "$(grep -x '[0-9]*' "$dir/pane" | grep -v '^$')" = "$(seq 1 40)" ] &&
        ! grep -qF -e "Press a key!" -e "Finds the palette entries" "$dir/pane"; then
        pass "$name: $1"
    else
        fail "$name: $1; the pane holds:"
        tail -8 "$dir/pane" | sed 's/^/       /'
    fi
}

# stop_in_shell NAME TERM [BEFORE]: in an interactive shell in an 80x25
# pane, seq 1 40, BEFORE, then the run; once its result box shows, the run
# is stopped with SIGTSTP (in the run Ctrl-Z is a key, so the stop is the
# signal it sends). True when the shell says Stopped; pid is the run's.
stop_in_shell() {
    name=$1
    dir=$scratch/$name
    mkdir -p "$dir"
    cp "$root/examples/sunset.pcx" "$dir/"
    tmx new-session -d -s "$name" -x 80 -y 25 "cd $(printf '%q' "$dir") && PS1='shell> ' bash --norc --noprofile -i"
    tmx set-option -t "$name" status off >/dev/null
    sleep 0.3
    tmx send-keys -t "$name" "clear; seq 1 40; ${3:-}$(command_for "$2")" Enter
    if ! wait_text "$name" "Done, Press a key!" 30; then
        fail "$name: the result box never showed"
        return 1
    fi
    pid=$(pid_of_run)
    kill -TSTP "$pid"
    wait_text "$name" "Stopped" 10 && return
    fail "$name: SIGTSTP did not stop the run"
    return 1
}

# Stopped as a shell's job, the user's screen shows; fg takes the run's
# screen again.
if stop_in_shell stopped screen; then
    only_user_lines "while stopped the user's screen is back"
    tmx send-keys -t "$name" "fg" Enter
    wait_text "$name" "Done, Press a key!" 10 && pass "$name: fg brings the run's screen back" \
        || fail "$name: fg did not bring the run's screen back"
    tmx send-keys -t "$name" x
    sleep 0.5
    only_user_lines "and after the run"
fi
tmx kill-session -t "$name"

# Stopped, then ended from the shell (kill %1): the run ends at once, from
# the background, without touching the shell's terminal (stty -g as before
# the run).
if stop_in_shell killed xterm-256color "stty -g > before; "; then
    tmx send-keys -t "$name" "kill %1" Enter
    # Ended is gone, or a zombie the shell has yet to reap.
    running() { [ -d "/proc/$pid" ] && [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" != Z ]; }
    for _ in $(seq 1 40); do
        running || break
        sleep 0.05
    done
    if running; then
        fail "$name: kill %1 did not end the stopped run ($(awk '{ print $3 }' "/proc/$pid/stat"))"
        kill -KILL "$pid"
    else
        pass "$name: kill %1 ended the stopped run at once"
    fi
    tmx send-keys -t "$name" "stty -g > after.new && mv after.new after" Enter
    wait_file "$dir/after" 10
    sleep 0.2
    cmp -s "$dir/before" "$dir/after" && pass "$name: stty -g as before the run" \
        || fail "$name: stty -g was [$(cat "$dir/before")], is [$(cat "$dir/after" 2>/dev/null)]"
    wait_text "$name" "Terminated" 5 && pass "$name: the shell says Terminated" \
        || fail "$name: the shell does not say Terminated"
    only_user_lines "the user's screen, and nothing of the run's"
fi
tmx kill-session -t "$name"

# Without an alternate screen the run draws over the user's lines.
begin console linux
tmx send-keys -t "$name" x
wait_file "$dir/status" 10 || fail "$name: a key did not end the run"
everything "$name" > "$dir/pane"
grep -qx 40 "$dir/pane" && fail "$name: TERM=linux took an alternate screen" \
    || pass "$name: TERM=linux draws over the user's screen, as it always did"
tmx kill-session -t "$name"
finish
