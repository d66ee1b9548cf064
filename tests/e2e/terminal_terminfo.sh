#!/usr/bin/env bash
# Terminfo as ncurses finds it, in tmux with TERM=xterm-256color (no
# variable of a known terminal): a stub in ~/.terminfo (HOME a scratch
# folder), TERMINFO naming a folder without the entry, a broken entry first
# in TERMINFO_DIRS: the run takes the alternate screen, as `tput smcup`
# finds the system's entry. An entry that reads, without the switch, is
# the terminal's for both: no alternate screen.
source "$(dirname "$0")/preamble.bash"
source "$root/tests/e2e/terminal_lib.bash"

system_entry=""
for folder in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
    [ -f "$folder/x/xterm-256color" ] && { system_entry=$folder/x/xterm-256color; break; }
done
[ -n "$system_entry" ] || { echo "FAIL the system has no xterm-256color entry"; exit 1; }

# place FOLDER: the entry's file under FOLDER, its folder made.
place() { mkdir -p "$1/x" && echo "$1/x/xterm-256color"; }
# An entry that reads: the names alone, in the legacy format.
without_switch() {
    $PYTHON - "$1" <<'PY'
import struct, sys
names = b"xterm-256color|no alternate screen\0"
open(sys.argv[1], "wb").write(struct.pack("<6h", 0o432, len(names), 0, 0, 0, 0) + names)
PY
}

# run_case NAME ALTERNATE ENV...: ALTERNATE is what tput must say (1: a
# switch, 0: none); the run must agree with it.
run_case() {
    local name=$1 want=$2
    shift 2
    local dir=$scratch/$name
    mkdir -p "$dir"
    cp "$root/examples/sunset.pcx" "$dir/"
    local smcup
    smcup=$(env -u TERMINFO -u TERMINFO_DIRS "$@" tput -T xterm-256color smcup 2>/dev/null)
    local found=0
    [ -n "$smcup" ] && found=1
    if [ "$found" != "$want" ]; then
        fail "$name: tput smcup finds $(printf %q "$smcup"), this case wants it to find $( ((want)) && echo one || echo none)"
        return
    fi
    start_run "$name" "$dir" 80 25 TERM=xterm-256color "$@" -- sunset
    if ! wait_text "$name" "Done, Press a key!"; then
        fail "$name: the result box never showed"
        tmx kill-session -t "$name"
        return
    fi
    local alternate
    alternate=$(pane_flag "$name" '#{alternate_on}')
    if [ "$alternate" = "$found" ]; then
        pass "$name: alternate screen $( ((found)) && echo taken || echo "not taken") as tput smcup says"
    else
        fail "$name: alternate_on is $alternate, tput smcup gives $(printf %q "$smcup")"
    fi
    tmx send-keys -t "$name" x
    wait_file "$dir/status" 10 || fail "$name: a key did not end the run"
    check_terminal_back "$name" "$name" "$dir"
    tmx kill-session -t "$name"
}

home=$scratch/homes
: > "$(place "$home/empty/.terminfo")"
head -c 100 "$system_entry" > "$(place "$home/cut/.terminfo")"
printf 'xterm-256color|a source entry, smcup=\\E[?1049h,\n' > "$(place "$home/text/.terminfo")"
mkdir -p "$(place "$home/folder/.terminfo")"
without_switch "$(place "$home/without/.terminfo")"
mkdir -p "$scratch/none" "$home/plain"
head -c 2000 "$system_entry" > "$(place "$scratch/broken")"

run_case home-empty 1 HOME="$home/empty"
run_case home-cut 1 HOME="$home/cut"
run_case home-text 1 HOME="$home/text"
run_case home-folder 1 HOME="$home/folder"
run_case terminfo-without-entry 1 HOME="$home/plain" TERMINFO="$scratch/none"
run_case dirs-broken-first 1 HOME="$home/plain" TERMINFO_DIRS="$scratch/broken:$scratch/none"
run_case home-without-switch 0 HOME="$home/without"
finish
