#!/usr/bin/env bash
# Signals that end a run, where the real program meets them:
# - during the palette file's write in a batch run (held at its fsync by
#   strace): a temporary file with a name (on FAT, which has no O_TMPFILE)
#   is removed, the old palette file stays, and the program dies of the
#   signal; a signal ignored at the start stays ignored and the run
#   completes;
# - on a terminal that has stopped reading (a pty that nobody reads, filled
#   by resizes): SIGTERM still ends the run, by the signal, at once, and the
#   terminal's settings are given back.
# A FAT image of an interrupted run may still be mounted in the scratch
# folder (fuse's fusermount, or fuse3's).
fusermount=$(command -v fusermount || command -v fusermount3 || echo fusermount)
"$fusermount" -u "$3/fat/mnt" 2>/dev/null
source "$(dirname "$0")/preamble.bash"
set -m # background runs keep SIGINT (without job control bash ignores it there)
# LeakSanitizer cannot work under strace (ptrace).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Waits (up to 10 s) for the traced program to sit in its held fsync
# (system call 74; the new file may have no name yet).
held_pid() { # STRACE_PID
    local child tries=200
    while [ $tries -gt 0 ]; do
        child=$(pgrep -P "$1" | head -1)
        if [ -n "$child" ] && [ "$(cut -d' ' -f1 "/proc/$child/syscall" 2>/dev/null)" = 74 ]; then
            echo "$child"
            return 0
        fi
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}

# A real FAT file system, made by mkfs.vfat and mounted with fusefat.
fat=$scratch/fat
mkdir -p "$fat/mnt" && truncate -s 4M "$fat/fat.img" && /sbin/mkfs.vfat "$fat/fat.img" >/dev/null 2>&1
fat_cases=()
if fusefat -o rw+ "$fat/fat.img" "$fat/mnt" >/dev/null 2>&1 && mountpoint -q "$fat/mnt"; then
    fat_cases=('TERM||fat' 'HUP||fat')
    trap '"$fusermount" -u "$fat/mnt" 2>/dev/null' EXIT
else
    echo "skip the FAT cases (fusefat cannot mount here: no FUSE)"
fi

# case: signal | ignored at the start? | on FAT?
for entry in 'INT|' 'TERM|' 'HUP|' 'QUIT|' 'INT|ignored' 'TERM|ignored' "${fat_cases[@]}"; do
    IFS='|' read -r sig ignored on <<<"$entry"
    dir=$scratch/$sig${ignored:+-$ignored}
    [ -n "$on" ] && dir=$fat/mnt/$sig
    mkdir -p "$dir" && cp "$root/examples/sunset.pcx" "$dir/"
    printf 'old' >"$dir/SUNSET.PAL"
    what="SIG$sig during the write${ignored:+, ignored at the start}${on:+, on FAT}"
    (
        cd "$dir" || exit 125
        [ -n "$ignored" ] && trap '' "$sig"
        exec strace -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=2000000 \
            "$bin" sunset </dev/null >out 2>err
    ) &
    tracer=$!
    if ! pid=$(held_pid "$tracer"); then
        bad "$what: the run never reached its write"
        { wait "$tracer"; } 2>/dev/null
        continue
    fi
    kill -s "$sig" "$pid"
    { wait "$tracer"; } 2>/dev/null
    status=$?
    left=$(cd "$dir" && ls -A | grep -v -x -e sunset.pcx -e SUNSET.PAL -e out -e err | tr '\n' ' ')
    if [ -n "$ignored" ]; then
        if [ "$status" = 0 ] && [ -z "$left" ] &&
            $py "$root/tests/tools/pcx_rules.py" "$dir/sunset.pcx" | cmp -s - "$dir/SUNSET.PAL"; then
            ok "$what: the run completes"
        else
            bad "$what: status $status, left [$left], SUNSET.PAL [$(head -c 30 "$dir/SUNSET.PAL")]"
        fi
    else
        want=$((128 + $(kill -l "$sig")))
        if [ "$status" = "$want" ] && [ -z "$left" ] && [ "$(cat "$dir/SUNSET.PAL")" = old ]; then
            ok "$what: the temporary file is removed, the old one kept, the program dies of it"
        else
            bad "$what: status $status (want $want), left [$left], SUNSET.PAL [$(head -c 30 "$dir/SUNSET.PAL")]"
        fi
    fi
done

# A terminal that has stopped reading.
dir=$scratch/frozen
mkdir -p "$dir" && cp "$root/examples/sunset.pcx" "$dir/"
(cd "$dir" && $py - "$bin" <<'EOF')
import fcntl, os, pty, signal, struct, subprocess, sys, termios, time

master, slave = pty.openpty()
before = termios.tcgetattr(slave)
env = dict(os.environ, TERM='xterm', LANG='C.UTF-8', LC_ALL='C.UTF-8')

def as_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)

run = subprocess.Popen([sys.argv[1], 'sunset'], stdin=slave, stdout=slave, stderr=slave,
                       preexec_fn=as_terminal, env=env)

def in_write():
    try:
        fields = open('/proc/%d/syscall' % run.pid).read().split()
    except OSError:
        return False
    return fields and fields[0] == '1'  # blocked in write(2)

# Nobody reads the master: resizes make the program repaint until the
# terminal's buffer is full and its write blocks.
deadline = time.time() + 20
size = 0
while time.time() < deadline and not in_write():
    size += 1
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack('HHHH', 25 + size % 2, 80 + size % 7, 0, 0))
    time.sleep(0.02)
if not in_write():
    print('FAIL the program never blocked on the frozen terminal')
    run.kill()
    sys.exit(1)
# Stays blocked: the terminal really takes nothing.
time.sleep(0.3)
if not in_write():
    print('FAIL the program left its write on a terminal that reads nothing')
    run.kill()
    sys.exit(1)
sent = time.time()
run.send_signal(signal.SIGTERM)
try:
    status = run.wait(timeout=5)
except subprocess.TimeoutExpired:
    print('FAIL SIGTERM did not end a run whose terminal stopped reading (still alive after 5 s)')
    run.kill()
    run.wait()
    sys.exit(1)
problems = []
if status != -signal.SIGTERM:
    problems.append('ended with %d, not by SIGTERM' % status)
after = termios.tcgetattr(slave)
if after != before:
    problems.append('the terminal settings were not given back')
if problems:
    print('FAIL frozen terminal: ' + '; '.join(problems))
    sys.exit(1)
print('ok   SIGTERM ends a run whose terminal stopped reading, in %.2f s, settings given back'
      % (time.time() - sent))
EOF
[ $? = 0 ] || fail=1
exit $fail
