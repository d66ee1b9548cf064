#!/usr/bin/env bash
# The command line: refusals with their exact texts and statuses, and how an
# argument becomes the image and palette file names on a case-sensitive disk.
source "$(dirname "$0")/preamble.bash"
image="$root/tests/fixtures/pnmsun33.pcx"
expected="$root/tests/fixtures/pnmsun33.expected"

# check NAME EXPECTED_STATUS EXPECTED_STDOUT HINT ARGS...: runs in $dir.
# Standard output is compared byte for byte; standard error must be the
# one line HINT ('' for none; a HINT ending in * is the line's start).
check() {
    local what=$1 want_status=$2 want_out=$3 hint=$4
    shift 4
    (cd "$dir" && "$bin" "$@" </dev/null >"$scratch/out" 2>"$scratch/err")
    local status=$? err hinted=true
    err=$(cat "$scratch/err")
    case $hint in
    *'*') [[ $err == "${hint%'*'}"* ]] || hinted=false ;;
    *) [ "$err" = "$hint" ] || hinted=false ;;
    esac
    if [ "$status" != "$want_status" ] || ! printf '%b' "$want_out" | cmp -s - "$scratch/out" ||
        ! $hinted || [ "$(wc -l <"$scratch/err")" != "$([ -n "$hint" ] && echo 1 || echo 0)" ]; then
        echo "FAIL $what: status $status (want $want_status), stdout $(od -c "$scratch/out" | head -3), stderr [$err], want [$hint]"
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

# Each refusal: its message, byte for byte, and the one line of its cause
# and the way out.
fresh refusals
usage="Give the name of a 256-colour PCX image: tinvex rose reads rose.pcx and writes ROSE.PAL (man tinvex)."
option="TINVEX takes no options, only an image's name, such as tinvex rose for rose.pcx; man tinvex tells more."
long="Names are at most 12 characters"
in_folder="$long, a folder part included: run TINVEX in the picture's folder"
missing="No readable file has that name with .pcx, in any case of its letters: check the name (ls), and run TINVEX where the picture is."
cut="A name ends at its first dot, here in its folder part: run TINVEX in the picture's folder"
save="Save the picture as a 256-colour PCX (8 bits, one plane) and use that file."
check "no argument" 1 'You must specify a filename : TINVEX example.pcx\n\n' "$usage"
check "13 characters" 1 'ERROR: Invalid filename.\n' "$long: give the picture a shorter name, such as rose.pcx." abcdefghijklm
check "13 characters with an extension" 1 'ERROR: Invalid filename.\n' \
    "$long, and the extension need not be typed: tinvex photograph reads photograph.pcx." photograph.pcx
check "13 characters with two dots" 1 'ERROR: Invalid filename.\n' \
    "$long and end at their first dot: give the picture a shorter name with one dot, such as rose.pcx." sunset.v2.pcx
check "a folder part" 1 'ERROR: Invalid filename.\n' "$in_folder (cd pictures && tinvex sunset)." pictures/sunset
check "folders split by backslashes" 1 'ERROR: Invalid filename.\n' "$in_folder (cd my/pictures && tinvex sunset)." 'my\pictures\sunset'
check "an absolute path" 1 'ERROR: Invalid filename.\n' "$in_folder (cd $dir/pics && tinvex rose)." "$dir/pics/rose.pcx"
check "the root's file" 1 'ERROR: Invalid filename.\n' "$in_folder (cd / && tinvex rosemary)." /rosemary.pcx
check "a folder that needs quotes" 1 'ERROR: Invalid filename.\n' \
    "$in_folder (cd 'my pics/it'\\''s' && tinvex rose)." "my pics/it's/rose"
check "a folder with a control character" 1 'ERROR: Invalid filename.\n' \
    "$in_folder (tinvex rose there)." $'pics\e[2J/rose.pcx'
check "a folder too long to show" 1 'ERROR: Invalid filename.\n' \
    "$in_folder (tinvex sunset there)." "$(printf 'nested/%.0s' {1..40})sunset.pcx"
check "a folder part and a long name" 1 'ERROR: Invalid filename.\n' \
    "$long, a folder part included: give the picture a shorter name, such as rose.pcx, and run TINVEX in its folder." \
    pics/abcdefghijklm.pcx
check "12 characters pass the length check" 1 'ERROR: File not found [ABCDEFGHIJKL.PCX].\n' "$missing" abcdefghijkl
check "missing file, upper case in the message" 1 'ERROR: File not found [NOTHERE.PCX].\n' "$missing" nothere
check "the stem ends at the first dot" 1 'ERROR: File not found [A.PCX].\n' "$missing" a.b.c
check "a leading dot leaves an empty stem" 1 'ERROR: File not found [.PCX].\n' "$cut (cd .. && tinvex x)." '..\x'
check "./ before the folder" 1 'ERROR: File not found [.PCX].\n' "$cut (cd ./pics && tinvex rose)." ./pics/rose
check "a name that begins with a dot" 1 'ERROR: File not found [.PCX].\n' \
    "A name ends at its first dot, and this one begins with it: give the picture a name that does not, such as rose.pcx." .rose
check "an empty name" 1 'ERROR: File not found [.PCX].\n' \
    "The name is empty: give the picture's name, such as tinvex rose for rose.pcx." ''
folder_only="The name ends with a folder and names no picture: run TINVEX in that folder with the picture's name, such as tinvex rose for rose.pcx."
check "a folder's name alone" 1 'ERROR: File not found [PICS/.PCX].\n' "$folder_only" pics/
check "the root alone" 1 'ERROR: File not found [/.PCX].\n' "$folder_only" /
check "a dotted folder's name alone" 1 'ERROR: File not found [.PCX].\n' "$folder_only" '..\'
for word in --help -h --version; do
    check "$word" 1 "ERROR: File not found [$(tr a-z A-Z <<<"$word").PCX].\\n" "$option" "$word"
done
check "a long option" 1 'ERROR: Invalid filename.\n' "$option" --no-such-option
mkdir "$dir/FOLDER.PCX"
check "a folder is not an image" 1 'ERROR: File not found [FOLDER.PCX].\n' "$missing" folder
# Pictures of other formats under the image's stem, by their signatures
# whatever their extensions say, as Pillow and netpbm write them.
/usr/bin/python3 - "$dir" <<'PY'
import sys
from PIL import Image
out = sys.argv[1]
indexed = Image.new("P", (8, 4), 3)
indexed.save(out + "/indexed.png")
indexed.save(out + "/anim.GIF")
indexed.save(out + "/eight.bmp")
indexed.save(out + "/pcxcopy.png", format="PCX")
Image.new("RGB", (8, 4), (200, 10, 10)).save(out + "/truecolour.png")
Image.new("RGB", (8, 4), (200, 10, 10)).save(out + "/photo.jpg")
Image.new("RGB", (8, 4), (200, 10, 10)).save(out + "/misnamed.gif", format="PNG")
PY
printf 'P3 2 1 255 1 2 3 4 5 6\n' | ppmtoilbm >"$dir/deluxe.lbm" 2>/dev/null
web="TINVEX reads 256-colour PCX images; save the picture as one (8 bits, one plane), or use TINVEX's web page (tinvex.html), which reads"
flat="without a palette: TINVEX reads 256-colour PCX images; reduce the picture to 256 colours and save it as a PCX (8 bits, one plane)."
check "a PNG of that stem" 1 'ERROR: File not found [INDEXED.PCX].\n' "indexed.png is a PNG image: $web PNG too." indexed
check "a GIF of that stem" 1 'ERROR: File not found [ANIM.PCX].\n' "anim.GIF is a GIF image: $web GIF too." anim
check "a BMP of that stem" 1 'ERROR: File not found [EIGHT.PCX].\n' "eight.bmp is a BMP image: $web BMP too." eight.pcx
check "an LBM of that stem" 1 'ERROR: File not found [DELUXE.PCX].\n' "deluxe.lbm is an IFF (LBM) image: $web IFF (LBM) too." deluxe
check "a PNG without a palette" 1 'ERROR: File not found [TRUECOLOUR.PCX].\n' "truecolour.png is a PNG image $flat" truecolour
check "a JPEG" 1 'ERROR: File not found [PHOTO.PCX].\n' "photo.jpg is a JPEG image $flat" photo
check "a PNG named .gif" 1 'ERROR: File not found [MISNAMED.PCX].\n' "misnamed.gif is a PNG image $flat" misnamed
check "a PCX named .png" 1 'ERROR: File not found [PCXCOPY.PCX].\n' \
    "pcxcopy.png is a PCX image: TINVEX reads pcxcopy.pcx, so copy or rename it to that name." pcxcopy
head -c 767 "$image" >"$dir/short.pcx"
check "no room for the colour table" 1 'ERROR: No colour table [SHORT.PCX].\n' \
    "This file does not look like a 256-colour PCX image: it has no 256-colour table at its end. $save" short
printf 'GIF89a' >"$dir/gif.pcx"
check "a GIF too short for a colour table" 1 'ERROR: No colour table [GIF.PCX].\n' \
    "This file does not look like a 256-colour PCX image: it is too short to be a PCX image. $save" gif
files "refusals create nothing" FOLDER.PCX short.pcx gif.pcx indexed.png anim.GIF eight.bmp pcxcopy.png \
    truecolour.png photo.jpg misnamed.gif deluxe.lbm

fresh lower
cp "$image" "$dir/rose.pcx"
check "rose finds rose.pcx" 0 '' '' rose
files "palette file under the upper-case name" rose.pcx ROSE.PAL
same ROSE.PAL
check "the extension is replaced, further arguments ignored" 0 '' '' ROSE.BMP extra words
files "same palette file replaced" rose.pcx ROSE.PAL

fresh mixed
cp "$image" "$dir/Rose.PCX"
printf 'old' >"$dir/rose.pal"
check "an existing palette file of another case is replaced" 0 '' '' ROSE
files "no second palette file" Rose.PCX rose.pal
same rose.pal

fresh folders
mkdir -p "$dir/Pics"
cp "$image" "$dir/Pics/pic.pcx"
check "a folder part is matched regardless of case" 0 '' '' pics/pic
check "backslash separates folders too" 0 '' '' 'PICS\PIC'
files "palette file beside the image" Pics Pics/pic.pcx Pics/PIC.PAL
same Pics/PIC.PAL

fresh blocked
cp "$image" "$dir/busy.pcx"
mkdir -p "$dir/BUSY.PAL" && echo keep >"$dir/BUSY.PAL/keep"
elsewhere="copy the picture into a folder of your own"
check "palette file cannot be written" 1 'ERROR: Cannot write [BUSY.PAL].\n' \
    "BUSY.PAL could not be written: Is a directory. Mend that, or $elsewhere on a disk with room, and run TINVEX there." busy
files "what was there is kept, no temporary file" busy.pcx BUSY.PAL BUSY.PAL/keep
# A refusal of the program's own has no system reason: the hint names it
# among its causes.
ln "$dir/busy.pcx" "$dir/SAME.PAL" && ln "$dir/busy.pcx" "$dir/same.pcx"
check "a palette name that is the image" 1 'ERROR: Cannot write [SAME.PAL].\n' \
    "SAME.PAL could not be written: it is no regular file, leads to the image, changed during the run (another run wrote it?) or is too long to rewrite; ls -l shows which, or $elsewhere and run TINVEX there." same

# The system's reason beside Cannot write and Cannot read: a folder the
# user may not write, a read error injected into the scan's first read.
if command -v setpriv >/dev/null && [ "$(id -u)" = 0 ]; then
    fresh locked
    cp "$image" "$dir/ro.pcx" && chmod 0555 "$dir" && chmod 0644 "$dir/ro.pcx"
    (cd "$dir" && setpriv --reuid=65534 --regid=65534 --clear-groups "$bin" ro </dev/null \
        >"$scratch/out" 2>"$scratch/err")
    status=$?
    chmod 0755 "$dir"
    if [ "$status" = 1 ] && [ "$(cat "$scratch/out")" = "ERROR: Cannot write [RO.PAL]." ] &&
        grep -q '^RO.PAL could not be written: Permission denied\. ' "$scratch/err"; then
        echo "ok   a folder nobody may write: Permission denied"
    else
        echo "FAIL a folder nobody may write: status $status [$(cat "$scratch/out")] [$(cat "$scratch/err")]"
        fail=1
    fi
else
    echo "skip a folder nobody may write: needs root and setpriv"
fi
fresh faulty
cp "$image" "$dir/eio.pcx"
# The scan's refill is the second read of the image's descriptor: a traced
# run counts the reads before it (the loader's among them), and a second
# run has that one fail.
(cd "$dir" && ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$scratch/reads" -e trace=openat,read \
    "$bin" eio </dev/null >/dev/null 2>&1)
nth=$(awk '/eio\.pcx"/ { split($0, a, "= "); fd = a[2] + 0 }
    /^read\(/ { n++; if (fd != "" && $0 ~ "^read\\(" fd ",") { seen++; if (seen == 2) { print n; exit } } }' "$scratch/reads")
(cd "$dir" && rm -f EIO.PAL && ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null \
    -e trace=read -e inject=read:error=EIO:when="${nth:-1}" "$bin" eio </dev/null >"$scratch/out" 2>"$scratch/err")
status=$?
if [ "$status" = 1 ] && [ "$(cat "$scratch/out")" = "ERROR: Cannot read [EIO.PCX]." ] &&
    grep -q '^EIO.PCX could not be read: Input/output error\. ' "$scratch/err"; then
    echo "ok   a read error: Input/output error"
else
    echo "FAIL a read error: status $status [$(cat "$scratch/out")] [$(cat "$scratch/err")]"
    fail=1
fi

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
