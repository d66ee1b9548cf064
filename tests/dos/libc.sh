#!/usr/bin/env bash
# The DOS build's own C library against the host's: LIBCHECK.COM in DOSBox
# and dos_libc_check on the host print the same table of formatted numbers
# and texts, snprintf truncations, 64-bit quotients and remainders and
# string-function answers (the DOS one with CR LF line ends).
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"
host_tool twin dos_libc_check

dir=$scratch/c
mkdir -p "$dir"
cp "$(dirname "$TINVEX_COM")/LIBCHECK.COM" "$dir/"
{
    printf 'LIBCHECK.COM > LIBC.OUT\r\n'
    errorlevel_lines LIBC.EL
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
dos_batch "$dir"
[ -f "$dir/LIBC.OUT" ] || fail "LIBCHECK.COM printed nothing (did DOSBox run?)"
[ "$(status_of "$dir/LIBC.EL")" = 0 ] || fail "LIBCHECK.COM ended with status $(status_of "$dir/LIBC.EL")"
"$twin" | sed 's/$/\r/' >"$scratch/host.out"
if ! cmp -s "$dir/LIBC.OUT" "$scratch/host.out"; then
    diff <(tr -d '\r' <"$scratch/host.out") <(tr -d '\r' <"$dir/LIBC.OUT") | head -30 | sed 's/^/    /'
    fail "the DOS C library answers differently from the host's (< host, > DOS)"
fi
echo "the DOS C library gives the host's answers on all $(wc -l <"$scratch/host.out") lines"
