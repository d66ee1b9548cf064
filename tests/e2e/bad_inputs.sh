#!/usr/bin/env bash
# Bad input of every kind, in batch runs of the real program: files that are
# empty, cut short, not PCX at all or whose header lies; odd arguments; a
# palette file that cannot be written; closed standard descriptors. Each case
# has its exit status, its exact output, the palette file the independent
# rules give (or none), the notice they give for a file that is not a
# 256-colour PCX (or a refusal's one line of hint), and nothing else in or
# around its folder may change.
source "$(dirname "$0")/preamble.bash"
rules=$root/tests/tools/pcx_rules.py
mkdir -p "$scratch/inputs"
in=$scratch/inputs
"$py" "$root/tests/e2e/make_bad_inputs.py" "$in" "$root" || { echo "FAIL: cannot make the inputs"; exit 1; }
# A sanitizer report must not pass for a refusal's status 1.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=99"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=99"
passed=0 skipped=0

# Every file and folder under $casedir with the checksum of each file, one a line.
snapshot() {
    (cd "$casedir" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort | while read -r type path; do
        if [ "$type" != f ]; then
            echo "$path $type"
        elif [ "$(stat -c %s "$path")" -gt 100000000 ]; then
            echo "$path $(stat -c '%s %Y' "$path")" # a sparse giant: size and time
        else
            echo "$path $(md5sum <"$path" | cut -c1-32)"
        fi
    done)
}

# fresh NAME: a new case folder $casedir with the working folder $casedir/work in it.
fresh() {
    casedir=$scratch/cases/$1 && work=$casedir/work
    mkdir -p "$work"
}
# put INPUT [NAME]: a generated input (or a path) copied into the work folder.
put() {
    local from=$1
    [ -e "$from" ] || from=$in/$1
    cp "$from" "$work/${2:-$(basename "$1")}"
}

# The notice a completed run gives on standard error for the image it read
# (nothing for a 256-colour PCX), from the independent rules: IMAGE, or for
# =EXPECTED the one image in the work folder.
notice_for() {
    local image=$1
    [ "${image#=}" != "$image" ] && image=$(find "$work" -maxdepth 1 -iname '*.pcx' | head -1)
    "$py" "$root/tests/tools/pcx_notice.py" "$image"
}

# run WHAT STATUS STDOUT PALETTE IMAGE -- ARGS...
#   Runs the program in the work folder with standard input and output as
#   $io says (batch by default). PALETTE is the palette file the run must
#   leave (relative to the work folder) with the bytes the rules give for
#   IMAGE (or those of the file EXPECTED when IMAGE is =EXPECTED), or - when
#   none may be written. Standard error holds the notice for the image of a
#   completed run, and one line (its hint) for a refusal. Nothing else may
#   change. A run may take $limit s.
io=batch limit=30
run() {
    local what=$1 want_status=$2 want_out=$3 palette=$4 image=$5
    shift 6
    local before after status problems=()
    before=$(snapshot)
    : >"$scratch/out"
    : >"$scratch/err"
    (
        cd "$work" || exit 125
        case $io in
        batch) exec timeout "$limit" "$bin" "$@" </dev/null >"$scratch/out" 2>"$scratch/err" ;;
        stdin-closed) exec timeout "$limit" "$bin" "$@" <&- >"$scratch/out" 2>"$scratch/err" ;;
        stdout-closed) exec timeout "$limit" "$bin" "$@" </dev/null >&- 2>"$scratch/err" ;;
        all-closed) exec timeout "$limit" "$bin" "$@" <&- >&- 2>&- ;;
        stdout-full) exec timeout "$limit" "$bin" "$@" </dev/null >/dev/full 2>"$scratch/err" ;;
        # A file size limit of 1 KiB: the write fails part way, for root too.
        small-files) ulimit -f 1 && exec timeout "$limit" "$bin" "$@" </dev/null >"$scratch/out" 2>"$scratch/err" ;;
        esac
    )
    status=$?
    [ "$status" = 124 ] && problems+=("timed out")
    [ "$status" = "$want_status" ] || problems+=("status $status, want $want_status")
    case $io in stdout-closed | all-closed | stdout-full) ;; *)
        printf '%b' "$want_out" | cmp -s - "$scratch/out" ||
            problems+=("printed [$(od -An -c "$scratch/out" | head -3 | tr -s ' ')]") ;;
    esac
    if [ "$io" != all-closed ] && [ "$want_status" = 0 ]; then
        [ "$(cat "$scratch/err")" = "$(notice_for "$image")" ] ||
            problems+=("stderr [$(head -c 600 "$scratch/err")], want [$(notice_for "$image")]")
    elif [ "$io" != all-closed ] && [ "$(wc -l <"$scratch/err")" != 1 ]; then
        problems+=("stderr [$(head -c 600 "$scratch/err")], not one line")
    fi
    after=$(snapshot)
    if [ "$palette" != - ]; then
        # The palette file is the one change allowed, and its bytes are the rules'.
        if [ ! -f "$work/$palette" ]; then
            problems+=("no palette file $palette")
        elif ! if [ "${image#=}" != "$image" ]; then cat "${image#=}"; else "$py" "$rules" "$image"; fi |
            cmp -s - "$work/$palette"; then
            problems+=("$palette differs from the rules: $(od -An -c "$work/$palette" | head -2 | tr -s ' ')")
        fi
        local entry="./work/$palette "
        before=$(grep -a -v -F "$entry" <<<"$before")
        after=$(grep -a -v -F "$entry" <<<"$after")
    fi
    if [ "$before" != "$after" ]; then
        problems+=("files changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $what: ${problems[*]}"
        fail=1
    else
        passed=$((passed + 1))
    fi
}
# ok WHAT PALETTE IMAGE -- ARGS: a good run, silent, status 0.
ok() { run "$1" 0 '' "$2" "$3" "${@:4}"; }
# refused WHAT MESSAGE -- ARGS: status 1, the message, nothing written.
refused() { run "$1" 1 "$2\n" - - "${@:3}"; }
skip() {
    echo "skip $1"
    skipped=$((skipped + 1))
}

# --- Files that cannot hold a colour table are refused before anything.
for name in empty one short tinypng; do
    fresh "$name" && put "$name.pcx"
    upper=$(tr a-z A-Z <<<"$name")
    refused "$name.pcx ($(stat -c %s "$in/$name.pcx") bytes)" "ERROR: No colour table [$upper.PCX]." -- "$name"
done
fresh exact && put exact.pcx
ok "768 bytes: the colour table is the whole file" EXACT.PAL "$in/exact.pcx" -- exact

# --- Not a regular file: not found, and no wait on a FIFO or a device.
fresh folder && mkdir "$work/folder.pcx"
refused "a folder with the image's name" "ERROR: File not found [FOLDER.PCX]." -- folder
fresh fifo && mkfifo "$work/fifo.pcx"
refused "a FIFO" "ERROR: File not found [FIFO.PCX]." -- fifo
fresh device && ln -s /dev/zero "$work/zero.pcx"
refused "a link to /dev/zero" "ERROR: File not found [ZERO.PCX]." -- zero
fresh dangling && ln -s nowhere.pcx "$work/gone.pcx"
refused "a dangling link" "ERROR: File not found [GONE.PCX]." -- gone
fresh link && put good.pcx && ln -s good.pcx "$work/alias.pcx"
ok "a link to an image is read" ALIAS.PAL "$in/good.pcx" -- alias

# --- Contents that are not what the header says, or not PCX at all.
# All are analysed by the rules. Headers that claim a billion pixels or
# more in a file of 2 KB end with the file, at once.
limit=5
for name in huge hugeodd hugepad; do
    fresh "$name" && put "$name.pcx"
    upper=$(tr a-z A-Z <<<"$name")
    ok "$name.pcx, within $limit s" "$upper.PAL" "$in/$name.pcx" -- "$name"
done
limit=30
for name in cut cutmark big zerow zeroh negw negboth wrapw minw \
    endmark endzero endrun stop0 stop1 stop2 stop3 stop4 stop5 stop6 stop7 overshoot \
    bounds boundend png jpeg zeros rgb planes; do
    fresh "$name" && put "$name.pcx"
    upper=$(tr a-z A-Z <<<"$name")
    ok "$name.pcx" "$upper.PAL" "$in/$name.pcx" -- "$name"
done

# A sparse file above 2 GiB: the colour table is found at its end.
fresh sparse && put sparse.head sparse.pcx
if truncate -s 3G "$work/sparse.pcx" && dd if="$in/sparse.tail" of="$work/sparse.pcx" bs=768 \
    seek=$(((3 * 1024 * 1024 * 1024 - 768) / 768)) conv=notrunc status=none; then
    ok "a sparse file of 3 GiB" SPARSE.PAL "=$in/sparse.expected" -- sparse
else
    skip "a sparse file of 3 GiB (the scratch folder cannot hold one)"
fi
rm -f "$work/sparse.pcx"

# --- Arguments. A 12-character argument passes, 13 do not, whatever exists.
fresh twelve && put good.pcx abcdefghijkl.pcx
ok "12 characters, no extension" ABCDEFGHIJKL.PAL "$in/good.pcx" -- abcdefghijkl
fresh twelveext && put good.pcx abcdefgh.pcx
ok "12 characters with the extension" ABCDEFGH.PAL "$in/good.pcx" -- abcdefgh.pcx
fresh thirteen && put good.pcx abcdefghijklm.pcx && put good.pcx abcdefghi.pcx
refused "13 characters" "ERROR: Invalid filename." -- abcdefghijklm
refused "13 characters with the extension" "ERROR: Invalid filename." -- abcdefghi.pcx
fresh empty-arg
refused "an empty argument" "ERROR: File not found [.PCX]." -- ''
# Dots: the stem ends at the first one.
fresh dots && put good.pcx a.pcx
ok "a.b.c reads a.PCX" A.PAL "$in/good.pcx" -- a.b.c
fresh ext && put good.pcx pic.pcx
ok "pic.bmp reads pic.PCX" PIC.PAL "$in/good.pcx" -- pic.bmp
# A folder part that starts with a dot leaves an empty stem: nothing of the
# path is used, so the parent folder is never reached.
fresh updir && put good.pcx "../x.pcx"
refused "../x with x.pcx in the parent" "ERROR: File not found [.PCX]." -- ../x
refused '..\x with x.pcx in the parent' "ERROR: File not found [.PCX]." -- '..\x'
fresh updot && put good.pcx "../x.pcx" && put good.pcx .pcx
ok "../x reads .PCX here" .PAL "$in/good.pcx" -- ../x
ok '..\x reads .PCX here' .PAL "$in/good.pcx" -- '..\x'
fresh dir && mkdir "$work/dir" && put good.pcx dir/pic.pcx
ok "dir/pic" dir/PIC.PAL "$in/good.pcx" -- dir/pic
ok 'dir\pic' dir/PIC.PAL "$in/good.pcx" -- 'dir\pic'
ok "DIR/PIC matches the folder regardless of case" dir/PIC.PAL "$in/good.pcx" -- DIR/PIC
fresh dirdot && mkdir "$work/x" && put good.pcx x/.pcx && put good.pcx pic.pcx
ok "x/../pic is cut at its first dot" x/.PAL "$in/good.pcx" -- x/../pic
fresh nodir
refused "a folder that does not exist" "ERROR: File not found [NODIR/PIC.PCX]." -- nodir/pic
# Blanks and bytes outside ASCII are kept; only a to z change case.
fresh blanks && put good.pcx "my pic.pcx" && put good.pcx " lead.pcx"
ok "a blank inside" "MY PIC.PAL" "$in/good.pcx" -- "my pic"
ok "a leading blank" " LEAD.PAL" "$in/good.pcx" -- " lead"
fresh utf8 && put good.pcx $'caf\xc3\xa9.pcx'
ok "UTF-8 bytes" $'CAF\xc3\xa9.PAL' "$in/good.pcx" -- $'caf\xc3\xa9'
fresh latin1 && put good.pcx $'caf\xe9.pcx'
ok "a Latin-1 byte" $'CAF\xe9.PAL' "$in/good.pcx" -- $'caf\xe9'
fresh utf8missing
refused "UTF-8 bytes in the message" 'ERROR: File not found [CAF\xc3\xa9.PCX].' -- $'caf\xc3\xa9'
six=$'\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9'
fresh bytes12 && put good.pcx "$six.pcx" && put good.pcx "${six}x.pcx"
ok "12 bytes of UTF-8 (6 letters) pass" "$six.PAL" "$in/good.pcx" -- "$six"
refused "13 bytes of UTF-8 (7 letters) do not" "ERROR: Invalid filename." -- "${six}x"

# --- A palette file that cannot be written: the message after the run,
# status 1, anything there before left exactly as it was, no temporary file.
fresh palfolder && put good.pcx busy.pcx && mkdir "$work/BUSY.PAL"
refused "an empty folder where the palette file goes" "ERROR: Cannot write [BUSY.PAL]." -- busy
fresh palfolder2 && put good.pcx busy.pcx && mkdir "$work/busy.pal" && echo keep >"$work/busy.pal/keep"
refused "a folder of another case, not empty" "ERROR: Cannot write [BUSY.PAL]." -- busy
# A palette file of 2.5 KB, the old one its first 30 bytes.
fresh keep && put "$root/tests/fixtures/all256.pcx" keep.pcx
printf 'NeoPaint Palette File\r\nold\r\n' >"$work/KEEP.PAL"
io=small-files
refused "a write cut short by a file size limit" "ERROR: Cannot write [KEEP.PAL]." -- keep
io=batch
if chattr +i "$work/KEEP.PAL" 2>/dev/null; then
    refused "an immutable palette file" "ERROR: Cannot write [KEEP.PAL]." -- keep
    chattr -i "$work/KEEP.PAL"
else
    skip "an immutable palette file (chattr +i is not possible here)"
fi
if [ "$(id -u)" = 0 ]; then
    skip "a read-only folder (running as root, where permissions do not bind)"
else
    chmod a-w "$work"
    refused "a read-only folder" "ERROR: Cannot write [KEEP.PAL]." -- keep
    chmod u+w "$work"
fi

# --- Standard descriptors closed or full: the same results.
for io in stdin-closed stdout-closed all-closed stdout-full; do
    fresh "$io" && put good.pcx
    ok "good, $io" GOOD.PAL "$in/good.pcx" -- good
    refused "missing, $io" "ERROR: File not found [NOTHERE.PCX]." -- nothere
    rm -f "$work/GOOD.PAL"
    mkdir "$work/GOOD.PAL"
    refused "cannot write, $io" "ERROR: Cannot write [GOOD.PAL]." -- good
done
io=batch

# --- Mutants of the fixtures: each against the rules.
for image in "$in"/mutants/*.pcx; do
    name=$(basename "$image" .pcx)
    fresh "mutants/$name" && put "$image" "$name.pcx"
    upper=$(tr a-z A-Z <<<"$name")
    if [ -f "${image%.pcx}.expected" ]; then
        ok "mutant $name" "$upper.PAL" "=${image%.pcx}.expected" -- "$name"
    else
        refused "mutant $name" "ERROR: No colour table [$upper.PCX]." -- "$name"
    fi
done

echo "$passed cases passed, $skipped skipped"
[ "$fail" = 0 ] || echo "FAIL: see above"
exit $fail
