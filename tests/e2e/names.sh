#!/usr/bin/env bash
# The command line: refusals with their exact texts and statuses, and how an
# argument becomes the image and palette file names on a case-sensitive disk.
set -uo pipefail
bin=$1 root=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
image="$root/tests/fixtures/pnmsun33.pcx"
expected="$root/tests/fixtures/pnmsun33.expected"
fail=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT -- ARGS...: runs in $dir.
check() {
    local what=$1 want_status=$2 want_out=$3
    shift 4
    (cd "$dir" && "$bin" "$@" </dev/null >"$scratch/out" 2>"$scratch/err")
    local status=$?
    if [ "$status" != "$want_status" ] || ! printf '%b' "$want_out" | cmp -s - "$scratch/out" || [ -s "$scratch/err" ]; then
        echo "FAIL $what: status $status (want $want_status), stdout $(od -c "$scratch/out" | head -3), stderr $(cat "$scratch/err")"
        fail=1
    else
        echo "ok   $what"
    fi
}
# files WHAT EXPECTED...: the folder holds exactly these names.
files() {
    local what=$1
    shift
    local have want
    have=$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
    if [ "$have" != "$want" ]; then
        echo "FAIL $what: files are [$have], want [$want]"
        fail=1
    fi
}
same() {
    if ! cmp -s "$dir/$1" "$expected"; then
        echo "FAIL $1 is not the expected palette file"
        fail=1
    fi
}
fresh() { dir="$scratch/$1" && mkdir -p "$dir"; }

fresh refusals
check "no argument" 1 'You must specify a filename : TINVEX example.pcx\n\n' --
check "13 characters" 1 'ERROR: Invalid filename.\n' -- abcdefghijklm
check "12 characters pass the length check" 1 'ERROR: File not found [ABCDEFGHIJKL.PCX].\n' -- abcdefghijkl
check "missing file, upper case in the message" 1 'ERROR: File not found [NOTHERE.PCX].\n' -- nothere
check "the stem ends at the first dot" 1 'ERROR: File not found [A.PCX].\n' -- a.b.c
check "a leading dot leaves an empty stem" 1 'ERROR: File not found [.PCX].\n' -- '..\x'
mkdir "$dir/FOLDER.PCX"
check "a folder is not an image" 1 'ERROR: File not found [FOLDER.PCX].\n' -- folder
head -c 767 "$image" >"$dir/short.pcx"
check "no room for the colour table" 1 'ERROR: No colour table [SHORT.PCX].\n' -- short
files "refusals create nothing" FOLDER.PCX short.pcx

fresh lower
cp "$image" "$dir/rose.pcx"
check "rose finds rose.pcx" 0 '' -- rose
files "palette file under the upper-case name" rose.pcx ROSE.PAL
same ROSE.PAL
check "the extension is replaced, further arguments ignored" 0 '' -- ROSE.BMP extra words
files "same palette file replaced" rose.pcx ROSE.PAL

fresh mixed
cp "$image" "$dir/Rose.PCX"
printf 'old' >"$dir/rose.pal"
check "an existing palette file of another case is replaced" 0 '' -- ROSE
files "no second palette file" Rose.PCX rose.pal
same rose.pal

fresh folders
mkdir -p "$dir/Pics"
cp "$image" "$dir/Pics/pic.pcx"
check "a folder part is matched regardless of case" 0 '' -- pics/pic
check "backslash separates folders too" 0 '' -- 'PICS\PIC'
files "palette file beside the image" Pics Pics/pic.pcx Pics/PIC.PAL
same Pics/PIC.PAL

fresh blocked
cp "$image" "$dir/busy.pcx"
mkdir -p "$dir/BUSY.PAL" && echo keep >"$dir/BUSY.PAL/keep"
check "palette file cannot be written" 1 'ERROR: Cannot write [BUSY.PAL].\n' -- busy
files "what was there is kept, no temporary file" busy.pcx BUSY.PAL BUSY.PAL/keep

# The image is opened once in a run: that open is the test that it exists.
fresh once
cp "$image" "$dir/Once.pcx"
if (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$scratch/trace" -e trace=open,openat,openat2 "$bin" once </dev/null >/dev/null 2>&1); then
    opens=$(grep -c 'Once\.pcx"' "$scratch/trace")
    [ "$opens" = 1 ] && echo "ok   the image is opened once" ||
        { echo "FAIL the image was opened $opens times: $(grep 'Once' "$scratch/trace" | head -5)"; fail=1; }
else
    echo "FAIL the run under strace failed"
    fail=1
fi

exit $fail
