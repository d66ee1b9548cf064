# Helpers for the DOS tests: build the .COM files, run the emulator headless
# or under a private Xvfb, send keys, take pictures. Sourced by tests/dos/*.sh
# after they set: root (source folder) and scratch (their own scratch folder).
# The emulator's own exit status means nothing: only the files the programs
# write inside it are evidence.
#
# TINVEX_EMULATOR picks the emulator: dosbox (DOSBox 0.74, the default) or
# dosbox-x (DOSBox-X's WebAssembly build in node, from the npm folder named
# by TINVEX_NPM). DOS_CPU sets the processor type (DOSBox-X knows 8086 and
# 286 as well), DOS_CYCLES the speed.

PY=/usr/bin/python3
DOS_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
EMULATOR=${TINVEX_EMULATOR:-dosbox}
DOS_CPU=${DOS_CPU:-auto}
# DOSBox-X's cycles=max starts slowly (a small image's run takes 0.4 s,
# longer than a typed Enter is held); a fixed count runs it in 0.1 s.
if [ "$EMULATOR" = dosbox-x ]; then DOS_CYCLES=${DOS_CYCLES:-fixed 200000}; else DOS_CYCLES=${DOS_CYCLES:-max}; fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The scripts change folders: the host program is named absolutely.
bin=$(realpath "$bin" 2>/dev/null) && [ -x "$bin" ] || fail "no host program at $1"

# Builds TINVEX.COM and SHOWCELL.COM into the scratch folder, so that tests
# running side by side never share an output.
dos_build() {
    local out=$scratch/build
    if ! make --no-print-directory -C "$root" -f src/platform/dos/dos.mk BUILD="$out" all tools \
        >"$scratch/build.log" 2>&1; then
        cat "$scratch/build.log" >&2
        fail "the DOS build failed"
    fi
    TINVEX_COM=$out/dos/TINVEX.COM
    SHOWCELL_COM=$out/dos/SHOWCELL.COM
}

case $EMULATOR in
dosbox) ;;
dosbox-x)
    DOSBOX_X_JS=$DOS_LIB/../emulator/dosbox_x.js
    [ -d "${TINVEX_NPM:-}/node_modules/emulators" ] ||
        fail "no DOSBox-X: the npm package 'emulators' is not in TINVEX_NPM=${TINVEX_NPM:-} (make test installs it)"
    ;;
*) fail "TINVEX_EMULATOR=$EMULATOR: dosbox or dosbox-x" ;;
esac

# dos_conf FILE MACHINE: a configuration for quick, silent runs.
dos_conf() {
    if [ "$EMULATOR" = dosbox-x ]; then
        # Its dynamic core fails on a 386 here: the simple core is used.
        cat >"$1" <<CONF
[dosbox]
machine=$2
memsize=16
[cpu]
core=simple
cputype=$DOS_CPU
cycles=$DOS_CYCLES
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
[dos]
xms=false
ems=false
umb=false
CONF
        return
    fi
    cat >"$1" <<CONF
[sdl]
output=surface
fullscreen=false
windowresolution=original
autolock=false
waitonerror=false
[dosbox]
machine=$2
captures=$scratch/captures
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=$DOS_CPU
cycles=$DOS_CYCLES
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
CONF
}

# dos_batch DIR: runs DIR/RUN.BAT on drive C (DIR) with no display and no
# keys. RUN.BAT must end with EXIT.
dos_batch() {
    local dir=$1 conf=$scratch/batch.conf
    dos_conf "$conf" svga_s3
    if [ "$EMULATOR" = dosbox-x ]; then
        # A batch that the emulator did not finish runs again on the folder
        # as it was.
        local try saved=$scratch/batch-folder.saved
        rm -rf "$saved" && cp -a "$dir" "$saved"
        for try in 1 2 3 4; do
            NODE_PATH=$TINVEX_NPM/node_modules timeout 120 node "$DOSBOX_X_JS" "$dir" "$conf" RUN.BAT \
                >>"$scratch/dosbox.log" 2>&1 </dev/null && return 0
            echo "note: DOSBox-X failed (see $scratch/dosbox.log); the batch runs again" >&2
            rm -rf "$dir" && cp -a "$saved" "$dir"
        done
        return
    fi
    HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
        dosbox -conf "$conf" -c "mount c \"$dir\"" -c "c:" -c "RUN.BAT" \
        >>"$scratch/dosbox.log" 2>&1 </dev/null
}

# The status a program left, as RUN.BAT lines that append to FILE: "lt1"
# for 0, "ge1" for 1, "ge1 ge2" for 2 or more. (DOSBox creates a redirection's
# file even when the IF is false, so only appends are safe.)
errorlevel_lines() {
    printf 'if errorlevel 1 echo ge1>> %s\r\nif not errorlevel 1 echo lt1>> %s\r\nif errorlevel 2 echo ge2>> %s\r\n' \
        "$1" "$1" "$1"
}

# status_of FILE: 0, 1 or 2 from the lines above; "none" if missing.
status_of() {
    [ -f "$1" ] || {
        echo none
        return
    }
    local text
    text=$(tr -d '\r\n ' <"$1")
    case $text in
    lt1) echo 0 ;;
    ge1) echo 1 ;;
    ge1ge2) echo 2 ;;
    *) echo "bad:$text" ;;
    esac
}

XVFB_PID=
DOSBOX_PID=
WID=

CONTROL_SEQ=0

dos_cleanup() {
    [ -n "$DOSBOX_PID" ] && kill "$DOSBOX_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    DOSBOX_PID= XVFB_PID=
    { exec 7>&-; } 2>/dev/null
}
trap dos_cleanup EXIT

# Starts a private X server; it picks a free display number itself.
# DOSBox-X runs without one.
xvfb_start() {
    [ "$EMULATOR" = dosbox-x ] && return 0
    local file=$scratch/xvfb.display i
    : >"$file"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$file" \
        >"$scratch/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for i in $(seq 100); do
        [ -s "$file" ] && break
        sleep 0.1
    done
    [ -s "$file" ] && kill -0 "$XVFB_PID" 2>/dev/null || fail "no X display could be started"
    export DISPLAY=":$(tr -d '\n' <"$file")"
}

# dos_start DIR MACHINE [COMMAND...]: DOSBox with a window, drive C on DIR,
# running the commands (default RUN.BAT); finds its window.
dos_start() {
    local dir=$1 machine=$2 conf=$scratch/$2.conf
    shift 2
    [ $# -gt 0 ] || set -- RUN.BAT
    dos_conf "$conf" "$machine"
    if [ "$EMULATOR" = dosbox-x ]; then
        local fifo=$scratch/control.fifo try i
        CONTROL_ACK=$scratch/control.ack
        for try in 1 2 3; do
            rm -f "$fifo" "$CONTROL_ACK" && mkfifo "$fifo" && : >"$CONTROL_ACK"
            NODE_PATH=$TINVEX_NPM/node_modules timeout 300 node "$DOSBOX_X_JS" "$dir" "$conf" \
                --control "$fifo" "$CONTROL_ACK" "$@" >>"$scratch/dosbox.log" 2>&1 </dev/null &
            DOSBOX_PID=$!
            exec 7<>"$fifo"
            for i in $(seq 300); do
                grep -qx ready "$CONTROL_ACK" && return 0
                kill -0 "$DOSBOX_PID" 2>/dev/null || break
                sleep 0.1
            done
            kill -0 "$DOSBOX_PID" 2>/dev/null && fail "DOSBox-X showed no DOS prompt in 30 s"
            wait "$DOSBOX_PID"
            [ $? = 75 ] || fail "DOSBox-X did not start (see $scratch/dosbox.log)"
            echo "note: DOSBox-X failed while it booted; started again" >&2
            exec 7>&-
        done
        fail "DOSBox-X failed three times while it booted"
    fi
    local args=(-conf "$conf" -c "mount c \"$dir\"" -c "c:")
    local c
    for c in "$@"; do args+=(-c "$c"); done
    HOME=$scratch SDL_AUDIODRIVER=dummy timeout 240 dosbox "${args[@]}" \
        >>"$scratch/dosbox.log" 2>&1 </dev/null &
    DOSBOX_PID=$!
    WID=
    local i
    for i in $(seq 100); do
        WID=$(xdotool search --onlyvisible --name '^DOSBox' 2>/dev/null | head -1)
        [ -n "$WID" ] && break
        sleep 0.1
    done
    [ -n "$WID" ] || fail "DOSBox opened no window"
}

# Waits until DOSBox has ended (the batch's EXIT); kills it after SECONDS.
dos_wait_end() {
    local seconds=${1:-30} i
    for i in $(seq $((seconds * 10))); do
        kill -0 "$DOSBOX_PID" 2>/dev/null || {
            DOSBOX_PID=
            return 0
        }
        sleep 0.1
    done
    kill "$DOSBOX_PID" 2>/dev/null
    DOSBOX_PID=
    return 1
}

# wait_for_file PATH SECONDS: the file exists and its size has settled.
wait_for_file() {
    local path=$1 seconds=${2:-20} i last=-1 size
    for i in $(seq $((seconds * 10))); do
        if [ -f "$path" ]; then
            size=$(stat -c %s "$path")
            [ "$size" = "$last" ] && return 0
            last=$size
        fi
        sleep 0.1
    done
    return 1
}

# control VERB ARGS: one request to the DOSBox-X driver, waited for.
control() {
    CONTROL_SEQ=$((CONTROL_SEQ + 1))
    printf '%s %s\n' "$CONTROL_SEQ" "$*" >&7 || return 1
    local i
    for i in $(seq 300); do
        grep -qx "$CONTROL_SEQ" "$CONTROL_ACK" 2>/dev/null && return 0
        kill -0 "$DOSBOX_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# send_key KEY: one press and release (xdotool's key names).
send_key() {
    if [ "$EMULATOR" = dosbox-x ]; then
        control key "$1"
        return
    fi
    xdotool key --window "$WID" "$1" >/dev/null 2>&1
}

# key_down KEY, key_up KEY: one half of a key stroke.
key_down() {
    if [ "$EMULATOR" = dosbox-x ]; then
        control down "$1"
        return
    fi
    xdotool keydown --window "$WID" "$1" >/dev/null 2>&1
}
key_up() {
    if [ "$EMULATOR" = dosbox-x ]; then
        control up "$1"
        return
    fi
    xdotool keyup --window "$WID" "$1" >/dev/null 2>&1
}

# hold_key KEY SECONDS: pressed, held, let go.
hold_key() {
    key_down "$1" && sleep "$2" && key_up "$1"
}

# type_keys TEXT: typed, without Return.
type_keys() {
    if [ "$EMULATOR" = dosbox-x ]; then
        control type "$1"
        return
    fi
    xdotool type --window "$WID" --delay 40 "$1" >/dev/null 2>&1
}

# type_text TEXT: typed, then Return.
type_text() {
    type_keys "$1"
    send_key Return
}

# key_until PATH: sends a key once the program is at its key wait, and waits
# for PATH (the next step of the batch has begun). A key is sent again only
# after a long silence: a spare key that reached the next run would end it
# early. (A key that came before the wait cleared the word is not counted.)
key_until() {
    local path=$1 tries
    for tries in 1 2 3; do
        send_key space
        wait_for_file "$path" 10 && return 0
        echo "note: no sign of $path 10 s after a key; another key" >&2
    done
    return 1
}

# shoot FILE: a picture of the emulator's screen.
shoot() {
    if [ "$EMULATOR" = dosbox-x ]; then
        rm -f "$1"
        control shot "$1" && [ -s "$1" ]
        return
    fi
    timeout 20 import -window "$WID" "$1" 2>>"$scratch/import.log"
}

# shoot_until FILE COMMAND...: takes pictures until COMMAND (given the
# picture's path) accepts one: DOSBox may draw a frame late on a busy
# machine, and the program holds the screen until it gets a key.
shoot_until() {
    local picture=$1 tries
    shift
    for tries in 1 2 3 4; do
        shoot "$picture" && "$@" "$picture" && return 0
        sleep 1
    done
    return 1
}

# run_screen_shown PICTURE: the run screen's blue top bar is there, so the
# keyboard is hooked (it is hooked before the screen is set up).
run_screen_shown() {
    $PY -c 'import sys; from PIL import Image
r, g, b = Image.open(sys.argv[1]).convert("RGB").getpixel((4, 4))
sys.exit(0 if b > 120 and r < 60 and g < 60 else 1)' "$1"
}

# wait_run_screen PICTURE: takes pictures until the run screen shows.
wait_run_screen() {
    local i
    for i in $(seq 100); do
        shoot "$1" && run_screen_shown "$1" && return 0
        sleep 0.1
    done
    return 1
}
