#!/usr/bin/env bash
# The DOS build's fast scan against its plain scan and against the host's:
# SCANCHK.COM in DOSBox and dos_scan_check on the host scan the same random
# streams and streams with every kind of item on every byte around the read
# buffer's boundaries, each file with both scans. Every fast line must equal
# its plain line, and the DOS output the host's (the DOS one with CR LF).
source "$(dirname "$0")/lib/preamble.bash"
host_tool twin dos_scan_check

dir=$scratch/c
mkdir -p "$dir"
$PY "$DOS_LIB/make_scan_streams.py" "$dir" || fail "cannot make the streams"
cp "$(dirname "$TINVEX_COM")/SCANCHK.COM" "$dir/"
{
    printf 'SCANCHK.COM > SCAN.OUT\r\n'
    errorlevel_lines SCAN.EL
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
dos_batch "$dir"
[ -f "$dir/SCAN.OUT" ] || fail "SCANCHK.COM printed nothing (did DOSBox run?)"
[ "$(status_of "$dir/SCAN.EL")" = 0 ] || fail "SCANCHK.COM ended with status $(status_of "$dir/SCAN.EL")"
(cd "$dir" && "$twin") | sed 's/$/\r/' >"$scratch/host.out"

# name plain: ... / name fast: ... in pairs; the fast one must say the same.
check_pairs() { # OUTPUT WHO
    tr -d '\r' <"$1" | awk -v who="$2" '
        / plain: / { name = $1; sub(/^[^:]*: /, ""); plain = $0; next }
        / fast: / { sub(/^[^:]*: /, ""); if ($0 != plain) { print who " " name ":\n  plain " plain "\n  fast  " $0; bad = 1 } }
        END { exit bad }' | head -12
    return "${PIPESTATUS[1]}"
}
check_pairs "$dir/SCAN.OUT" DOS || fail "the DOS fast scan differs from the DOS plain scan"
check_pairs "$scratch/host.out" host || fail "the host fast scan differs from the host plain scan"
files=$(tail -n 1 "$scratch/host.out" | tr -d '\r')
[ "$files" = "$(ls "$dir"/S*.PCX | wc -l) files" ] || fail "the host scanned $files, not every stream"
if ! cmp -s "$dir/SCAN.OUT" "$scratch/host.out"; then
    diff <(tr -d '\r' <"$scratch/host.out") <(tr -d '\r' <"$dir/SCAN.OUT") | head -20 | cut -c1-200 | sed 's/^/    /'
    fail "the DOS scans leave other results than the host's (< host, > DOS)"
fi
echo "the DOS fast and plain scans agree with each other and with the host's on all $files"
