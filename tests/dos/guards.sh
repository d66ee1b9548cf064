#!/usr/bin/env bash
# DOS's break and critical-error interrupts while the keyboard is taken:
# GUARDCHK.COM hooks as TINVEX.COM does, raises interrupts 24h and 23h
# itself and reports Fail in AL, a return from 23h, and all three vectors
# given back; it ends with status 0 only when all of that holds.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir"
cp "$(dirname "$TINVEX_COM")/GUARDCHK.COM" "$dir/"
{
    printf 'GUARDCHK.COM > GUARD.OUT\r\n'
    errorlevel_lines GUARD.EL
    printf 'echo next > GUARD.FIN\r\nexit\r\n'
} >"$dir/RUN.BAT"
dos_batch "$dir"
expected=$(printf '%s\r\n' "ok   09h is the program's" "ok   23h is the program's" \
    "ok   24h is the program's" "ok   24h answers Fail (3 in AL)" "ok   23h returns to the program" \
    "ok   09h, 23h and 24h are given back")
got=$(cat "$dir/GUARD.OUT" 2>/dev/null)
if [ "$got" != "$expected" ]; then
    echo "GUARDCHK.COM printed:"
    tr -d '\r' <"$dir/GUARD.OUT" 2>/dev/null | sed 's/^/    /'
    fail "the break and critical-error handlers are not as they should be"
fi
[ "$(status_of "$dir/GUARD.EL")" = 0 ] || fail "GUARDCHK.COM ended with status $(status_of "$dir/GUARD.EL")"
[ -f "$dir/GUARD.FIN" ] || fail "the batch did not go on after GUARDCHK.COM"
tr -d '\r' <"$dir/GUARD.OUT"
echo "interrupt 24h answers Fail, 23h is ignored, and the vectors are given back"
