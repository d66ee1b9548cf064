# Helpers for the tests on a real DOS kernel: FreeDOS booted in QEMU from a
# copy of the FreeDOS boot floppy (never the floppy itself), with files put
# on the copy and read back with mtools while QEMU is not running. Sourced
# by tests/dos/kernel_*.sh after lib/preamble.bash.
#
# TINVEX_FREEDOS_IMAGE names the boot floppy (make test passes the shared
# one). Without it, QEMU or mtools the tests say so and are skipped (status
# 77). Each boot has a name; its QMP socket is $QMP_DIR/NAME.qmp, and
# qmp_of NAME VERB ... drives it (lib/qmp.py: keys, the text screen; the
# last screen it read is NAME.qmp.screen beside the socket).
# The batch on the floppy ends with QUIT.COM, which flushes DOS's buffers and
# ends QEMU through its debug exit port: the floppy is whole when QEMU is gone.

export MTOOLS_SKIP_CHECK=1
FREEDOS_IMAGE=${TINVEX_FREEDOS_IMAGE:-}

freedos_skip() {
    echo "skip: $* (the tests on FreeDOS in QEMU do not run)"
    exit 77
}
[ -n "$FREEDOS_IMAGE" ] || freedos_skip "no FreeDOS boot floppy is named (TINVEX_FREEDOS_IMAGE)"
[ -f "$FREEDOS_IMAGE" ] || freedos_skip "no FreeDOS boot floppy at $FREEDOS_IMAGE"
command -v qemu-system-i386 >/dev/null || freedos_skip "QEMU is not installed (Debian package qemu-system-x86)"
command -v mcopy >/dev/null || freedos_skip "mtools is not installed (Debian package mtools)"

declare -A QEMU_PIDS=()
# A socket's path has room for about 100 characters.
QMP_DIR=$scratch
[ ${#QMP_DIR} -le 80 ] || QMP_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tinvex-qmp.XXXXXX")

freedos_cleanup() {
    local name
    for name in "${!QEMU_PIDS[@]}"; do
        kill "${QEMU_PIDS[$name]}" 2>/dev/null
    done
    [ "$QMP_DIR" = "$scratch" ] || rm -rf "$QMP_DIR"
}
trap 'freedos_cleanup; dos_cleanup' EXIT

# freedos_floppy IMG: a copy of the boot floppy with QUIT.COM on it
# (int 21h 0Dh writes DOS's buffers out, then a byte to port F4h ends QEMU).
freedos_floppy() {
    cp "$FREEDOS_IMAGE" "$1" && chmod u+w "$1" || fail "cannot copy $FREEDOS_IMAGE"
    printf '\xb4\x0d\xcd\x21\xb0\x00\xe6\xf4\xcd\x20' >"$scratch/QUIT.COM"
    put_files "$1" "$scratch/QUIT.COM"
}

# blank_floppy IMG: an empty 1.44 MB FAT12 floppy.
blank_floppy() {
    rm -f "$1"
    mformat -C -f 1440 -i "$1" :: >/dev/null || fail "mformat cannot make $1"
}

# put_files IMG FILE[=NAME]...: each file into the root folder (as NAME).
put_files() {
    local image=$1 item
    shift
    for item in "$@"; do
        if [[ $item == *=* ]]; then
            mcopy -o -i "$image" "${item%%=*}" "::${item#*=}" || fail "cannot put ${item%%=*} on $image"
        else
            mcopy -o -i "$image" "$item" :: || fail "cannot put $item on $image"
        fi
    done
}

# get_file IMG NAME OUT: a file back from the floppy ("" in OUT when missing).
get_file() {
    rm -f "$3"
    mcopy -n -i "$1" "::$2" "$3" 2>/dev/null || : >"$3.missing"
}

# set_batch IMG LINE...: AUTOEXEC.BAT of the lines, then QUIT.
set_batch() {
    local image=$1
    shift
    { printf '@ECHO OFF\r\n'; printf '%s\r\n' "$@" QUIT; } >"$scratch/AUTOEXEC.BAT"
    put_files "$image" "$scratch/AUTOEXEC.BAT"
}

# errorlevel_batch FILE: the lines of lib/dosbox.bash's errorlevel_lines, for
# set_batch (FreeCOM too makes a redirection's file when the IF is false).
errorlevel_batch() {
    errorlevel_lines "$1" | tr -d '\r'
}

# freedos_start NAME A.IMG [QEMU ARGUMENTS...]: boots the floppy headless,
# with the monitor on NAME's QMP socket. A second floppy goes in with
# -drive file=B.IMG,if=floppy,index=1,format=raw[,readonly=on].
freedos_start() {
    local name=$1 image=$2
    shift 2
    rm -f "$QMP_DIR/$name.qmp"
    timeout 300 qemu-system-i386 -cpu 486 -m 4 -display none -no-user-config -nic none \
        -drive "file=$image,if=floppy,index=0,format=raw" -boot a \
        -device isa-debug-exit,iobase=0xf4,iosize=1 \
        -qmp "unix:$QMP_DIR/$name.qmp,server=on,wait=off" "$@" \
        >"$scratch/$name.qemu.log" 2>&1 </dev/null &
    QEMU_PIDS[$name]=$!
}

# freedos_wait NAME SECONDS: waits for the batch's QUIT; fails (and stops
# QEMU) after SECONDS.
freedos_wait() {
    local pid=${QEMU_PIDS[$1]} i
    for i in $(seq $(($2 * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            unset "QEMU_PIDS[$1]"
            return 0
        fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    unset "QEMU_PIDS[$1]"
    return 1
}

# qmp_of NAME VERB ARGS...: lib/qmp.py on NAME's socket.
qmp_of() {
    local name=$1
    shift
    $PY "$DOS_LIB/qmp.py" "$QMP_DIR/$name.qmp" "$@"
}

# screen_text FILE: the 25 rows of a saved text screen.
screen_text() {
    $PY -c 'import sys
d = open(sys.argv[1], "rb").read()
for r in range(25): print(bytes(d[r * 160:(r + 1) * 160:2]).decode("cp437").rstrip())' "$1"
}
