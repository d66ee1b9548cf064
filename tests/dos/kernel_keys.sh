#!/usr/bin/env bash
# The keyboard handed back on FreeDOS in QEMU, keys sent as QMP input events
# through the emulated 8042 to SeaBIOS: Shift is pressed before TINVEX.COM
# starts (it ends the batch's PAUSE with Shift+Enter), let go while the scan
# runs and a Q typed after it; at the key wait a space ends the run. Then
# COPY CON takes typed text: it must be the text as typed, in lower case (a
# Shift left down for the BIOS would make it upper case) and without the Q.
# -icount slows the guest to a period 386SX's speed (about 2 million
# instructions a second) so that the scan of a 1.1 MB picture lasts some
# three seconds.
# emulators: qemu
source "$(dirname "$0")/lib/preamble.bash"
source "$DOS_LIB/freedos.bash"

floppy=$scratch/A.IMG
freedos_floppy "$floppy"
$PY -c 'import random, sys
from PIL import Image
rng = random.Random(3)
image = Image.new("P", (1000, 1100))
image.putdata(bytes(rng.randrange(1, 192) for _ in range(1000 * 1100)))
image.putpalette([rng.randrange(256) for _ in range(768)])
image.save(sys.argv[1])' "$scratch/KEYS.PCX" || fail "Pillow cannot write the picture"
put_files "$floppy" "$TINVEX_COM" "$scratch/KEYS.PCX"
mapfile -t status_lines < <(errorlevel_batch KEYS.EL)
set_batch "$floppy" 'ECHO SHIFT AND ENTER' 'PAUSE > NUL' 'TINVEX KEYS > KEYS.OUT' "${status_lines[@]}" \
    'ECHO TYPE NOW' 'COPY CON TYPED.TXT > NUL'

freedos_start keys "$floppy" -icount shift=9,align=on
qmp_of keys wait 60 "SHIFT AND ENTER" || fail "FreeDOS never ran the batch"
qmp_of keys down shift
qmp_of keys key ret
qmp_of keys wait 30 "Create a KEYS.PAL" || fail "the run screen never showed"
qmp_of keys up shift
qmp_of keys screen "$scratch/released.screen"
qmp_of keys key q
if screen_text "$scratch/released.screen" | grep -q "Press a key!"; then
    fail "the scan was over before Shift was let go (a machine too busy for the test?)"
fi
qmp_of keys wait 60 "Press a key!" || fail "the run never reached its key wait"
qmp_of keys key spc
qmp_of keys wait 30 "TYPE NOW" || fail "the batch did not go on after the run"
qmp_of keys type "abc xyz"
qmp_of keys key ret
qmp_of keys down ctrl
qmp_of keys key z
qmp_of keys up ctrl
qmp_of keys key ret
freedos_wait keys 60 || fail "FreeDOS did not finish the batch (see $scratch/keys.qemu.log)"

get_file "$floppy" TYPED.TXT "$scratch/TYPED.TXT"
get_file "$floppy" KEYS.OUT "$scratch/KEYS.OUT"
get_file "$floppy" KEYS.EL "$scratch/KEYS.EL"
failures=0
typed=$(tr -d '\032' <"$scratch/TYPED.TXT")
if [ "$typed" = "$(printf 'abc xyz\r')" ]; then
    echo "ok   typed after the run: abc xyz, as typed"
else
    echo "FAIL typed after the run: [$(tr '\r\n' '~|' <"$scratch/TYPED.TXT")], not [abc xyz]"
    failures=$((failures + 1))
fi
if [ ! -s "$scratch/KEYS.OUT" ] && [ "$(status_of "$scratch/KEYS.EL")" = 0 ]; then
    echo "ok   the run printed nothing, ERRORLEVEL 0"
else
    echo "FAIL the run printed [$(tr '\r\n' '~|' <"$scratch/KEYS.OUT")], ERRORLEVEL $(status_of "$scratch/KEYS.EL")"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || fail "the keyboard was not handed back as it was"
echo "on FreeDOS a Shift let go during the run is up afterwards, and typed text is right"
