# Shared by the terminal and keyboard tests, sourced after preamble.bash: a
# private tmux server, a run of the program in one of its panes, and
# readings of that pane.
#
# Each run goes through a small wrapper in the pane that keeps what the
# tests need: the terminal settings before and after (stty -g), the
# program's standard error (the notes it writes after a shown run, kept
# off the pane so that the run's own last screen can be read), its exit
# status, anything that reaches the shell afterwards, and then it sleeps so
# that the pane and its last screen stay.

export LANG=C.UTF-8 LC_ALL=C.UTF-8
PYTHON=$py
TMUX_SOCKET="tinvex-t-$$-$RANDOM"
tmx() { tmux -u -L "$TMUX_SOCKET" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null' EXIT
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
pass() { echo "ok   $*"; }

# start_run NAME DIR COLUMNS ROWS ENV... -- ARGS...: runs the program in
# DIR in a new session NAME of the given size, with the environment given
# (NAME=VALUE, or -u NAME to unset), behind the words of run_prefix if any
# and with the redirections of run_redirect.
run_prefix=()
run_redirect=""
start_run() {
    local name=$1 dir=$2 columns=$3 rows=$4
    shift 4
    local environment=()
    while [ "$1" != "--" ]; do
        environment+=("$1")
        shift
    done
    shift
    rm -f "$dir/before" "$dir/after" "$dir/status" "$dir/leftover" "$dir/notes"
    local wrapper="$dir/run.sh"
    {
        echo 'cd "$1" || exit 1; shift'
        # A Ctrl-C that reaches the program must not end the wrapper; a
        # handler (not an ignore) leaves the program its default action.
        echo 'trap : INT QUIT'
        echo 'stty -g > before'
        # What the terminal is comes from the case alone: by default one
        # without an alternate screen and with the 16 named colours (the
        # Linux console), whatever tmux or the caller's terminal exports.
        printf 'env -u LC_ALL -u NO_COLOR -u COLORTERM -u TMUX -u XTERM_VERSION -u VTE_VERSION'
        printf ' -u KONSOLE_VERSION -u WT_SESSION -u TERM_PROGRAM -u TERMINFO -u TERMINFO_DIRS'
        printf ' LANG=C.UTF-8 TERM=linux'
        printf ' %q' "${environment[@]}" "${run_prefix[@]}" "$bin"
        echo " \"\$@\" 2> notes $run_redirect"
        echo 'echo $? > status.new && mv status.new status'
        # Whole or not there: the check reads it as soon as it is there.
        echo 'stty -g > after.new && mv after.new after'
        # Whatever the program left unread would reach the shell now.
        echo 'IFS= read -r -t 1 -n 200 leftover; printf %s "$leftover" > leftover'
        echo 'exec sleep 600'
    } > "$wrapper"
    tmx new-session -d -s "$name" -x "$columns" -y "$rows" \
        "bash $(printf '%q' "$wrapper") $(printf '%q' "$dir") $(printf '%q ' "$@")"
    tmx set-option -t "$name" status off >/dev/null
}

# wait_text NAME TEXT [SECONDS]: until the pane shows TEXT.
wait_text() {
    local name=$1 text=$2 limit=${3:-30}
    local tries=$((limit * 20))
    while [ $tries -gt 0 ]; do
        if tmx capture-pane -p -t "$name" 2>/dev/null | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}

# wait_file PATH [SECONDS]
wait_file() {
    local path=$1 limit=${2:-15}
    local tries=$((limit * 20))
    while [ ! -e "$path" ] && [ $tries -gt 0 ]; do
        sleep 0.05
        tries=$((tries - 1))
    done
    [ -e "$path" ]
}

capture() { tmx capture-pane -e -p -N -t "$1" > "$2"; }

# screen ...: the pane's cells read and checked (terminal_screen.py).
screen() { $PYTHON "$root/tests/e2e/terminal_screen.py" "$@"; }

# pane_flag NAME FORMAT: a tmux format of the pane, e.g. #{cursor_flag}.
pane_flag() { tmx display-message -p -t "$1" "$2"; }

# program_pid NAME: the program's process, the wrapper's child of the
# program's name (or, when run_prefix wraps it, the prefix's).
program_pid() {
    local shell stat line fields want
    want=$(basename "$bin")
    shell=$(pane_flag "$1" '#{pane_pid}')
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null < "$stat" || continue
        fields=($line)
        if [ "${fields[3]:-}" = "$shell" ] && [ "${fields[1]}" = "(${want:0:15})" ]; then
            echo "${fields[0]}"
            return
        fi
    done
}

# cpu_ticks PID: user and system time so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# After a run: the terminal as it was found, the cursor shown, autowrap on.
check_terminal_back() {
    local what=$1 name=$2 dir=$3
    if ! wait_file "$dir/after" 10; then
        fail "$what: the wrapper never got past the program"
        return
    fi
    if cmp -s "$dir/before" "$dir/after"; then
        pass "$what: stty -g as before the run"
    else
        fail "$what: stty -g was [$(cat "$dir/before")], is [$(cat "$dir/after")]"
    fi
    local cursor wrap
    cursor=$(pane_flag "$name" '#{cursor_flag}')
    wrap=$(pane_flag "$name" '#{wrap_flag}')
    if [ "$cursor" = 1 ] && [ "$wrap" = 1 ]; then
        pass "$what: cursor shown and autowrap on"
    else
        fail "$what: cursor flag $cursor, wrap flag $wrap (want 1 and 1)"
    fi
}

check_nothing_left() {
    local what=$1 dir=$2
    wait_file "$dir/leftover" 10
    if [ -s "$dir/leftover" ]; then
        fail "$what: the shell got [$(cat "$dir/leftover")]"
    else
        pass "$what: nothing typed reached the shell"
    fi
}

# answer_line IMAGE NAME: the line a shown run leaves on standard error for
# the palette file NAME of IMAGE, its entries from the independent rules.
answer_line() {
    local entries
    entries=$(($($PYTHON "$root/tests/tools/pcx_rules.py" "$1" | wc -l) - 3))
    echo "$2: $entries entries ($((entries - 1))/256 used, $((100 - entries * 100 / 256))% optimized)"
}

# check_answer WHAT DIR IMAGE NAME: the run's standard error is that line.
check_answer() {
    local what=$1 dir=$2 want
    want=$(answer_line "$3" "$4")
    if [ "$(cat "$dir/notes" 2>/dev/null)" = "$want" ]; then
        pass "$what: the answer kept on standard error"
    else
        fail "$what: standard error [$(head -c 300 "$dir/notes" 2>/dev/null)], want [$want]"
    fi
}

finish() {
    if [ $failures -gt 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# big_image PATH STEP MODULO [HEIGHT]: a 12000 x 12000 (or HEIGHT, a
# multiple of 1000) image of single-pixel bytes (144 million items), long
# enough a scan for several frames of the bar.
big_image() {
    $PYTHON - "$1" "$2" "$3" "${4:-12000}" <<'PY'
import struct, sys
path, step, modulo, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
width = 12000
header = bytearray(128)
header[0:4] = bytes([10, 5, 1, 8])
struct.pack_into("<hhhh", header, 4, 0, 0, width - 1, height - 1)
header[65] = 1
struct.pack_into("<H", header, 66, width)
line = bytes(1 + (x * step // 100) % modulo for x in range(width))
with open(path, "wb") as out:
    out.write(header)
    for _ in range(height // 1000):
        out.write(line * 1000)
    out.write(b"\x0c" + bytes(i % 256 for i in range(768)))
PY
}
