#!/usr/bin/env bash
# The keyboard around a run in DOSBox: keys typed during the scan neither end
# the key wait nor reach DOS, a key at the result box ends the run, and
# afterwards the DOS prompt takes typed commands again (the saved keyboard
# handler is back).
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir" "$scratch/host"
cp "$TINVEX_COM" "$dir/"
# An image big enough for a scan of a few seconds in DOSBox even at two
# instructions a byte: 16,000,000 single-byte pixels of 60 values (the rows
# repeat every 20).
$PY - "$dir/SLOW.PCX" <<'PY'
import struct, sys
w, h = 2000, 8000
head = bytearray(128)
head[0:4] = bytes([10, 5, 1, 8])
struct.pack_into("<hhhh", head, 4, 0, 0, w - 1, h - 1)
head[65] = 1
struct.pack_into("<H", head, 66, w)
data = bytes((x * 7 + y * 3) % 60 + 100 for y in range(20) for x in range(w)) * (h // 20)
with open(sys.argv[1], "wb") as f:
    f.write(bytes(head) + data + b"\x0c" + bytes(i % 256 for i in range(768)))
PY

xvfb_start
# DOSBox-X at its usual speed would finish the scan before the keys are typed.
[ "$EMULATOR" = dosbox-x ] && DOS_CYCLES="fixed 20000"
dos_start "$dir" svga_s3 "TINVEX.COM slow" "echo ended > ENDED.TXT"
# Once the run screen shows, the keyboard is hooked; keys typed before
# would rightly reach DOS.
wait_run_screen "$scratch/run.png" || fail "the run screen never appeared"
# Typed while the scan runs: with the BIOS handler out of action these keys
# must vanish, not wait in the BIOS buffer for the prompt.
type_text "md leaked"
[ -f "$dir/SLOW.PAL" ] && fail "the scan ended before the keys were typed; the test proves nothing"
wait_for_file "$dir/SLOW.PAL" 60 || fail "no palette file appeared"
sleep 1
# The wait counts only keys after the prompt: those typed earlier must not end it.
[ -f "$dir/ENDED.TXT" ] && fail "keys typed during the scan ended the key wait"
key_until "$dir/ENDED.TXT" || fail "a key at the result box did not end the run"
sleep 0.5
# The prompt is back: a typed command must run.
type_text "md after"
for i in $(seq 50); do
    [ -d "$dir/AFTER" ] && break
    sleep 0.1
done
[ -d "$dir/AFTER" ] || fail "after the run the DOS prompt did not take a typed command"
[ -e "$dir/LEAKED" ] && fail "keys typed during the run reached DOS afterwards"
type_text "exit"
dos_wait_end 10 || fail "DOSBox did not take the typed exit"

cp "$dir/SLOW.PCX" "$scratch/host/"
(cd "$scratch/host" && "$bin" slow </dev/null >/dev/null 2>&1)
cmp -s "$dir/SLOW.PAL" "$scratch/host/SLOW.PAL" || fail "SLOW.PAL differs from the host build's"
echo "keys during the run vanished; a key ended it; the prompt took typed commands afterwards"
