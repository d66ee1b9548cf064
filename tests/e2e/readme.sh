#!/usr/bin/env bash
# The README is true to the program: its examples of names, run through the
# program, read and write the files it says; its palette file example is the
# program's; every message the program has is in its table; and every package
# the tests install is named.
source "$(dirname "$0")/preamble.bash"
readme=$root/README.md
rules=$root/tests/tools/pcx_rules.py

# Three different images, so that a palette file tells which one was read.
run=$scratch/run && mkdir -p "$run/pics"
cp "$root/examples/sunset.pcx" "$run/rose.pcx"
cp "$root/tests/fixtures/pnmsun33.pcx" "$run/pics/rose.pcx"
cp "$root/tests/fixtures/order.pcx" "$run/sunset.pcx"

# The lines "tinvex ARG  # reads IMAGE..., writes PALETTE" and
# "# refused: ..., "MESSAGE"" of the Use section; "the same" repeats the line before.
examples=$(sed -n '/^## Use/,/^## /p' "$readme" | grep -E '^    tinvex [^ ]+ +# ')
[ "$(wc -l <<<"$examples")" -ge 4 ] || bad "the README's Use section has only [$examples]"
reads='' writes='' refused=''
while IFS= read -r line; do
    arg=$(awk '{print $2}' <<<"$line")
    comment=${line#*# }
    if [[ $comment == refused* ]]; then
        refused=$(grep -oE '"[^"]+"' <<<"$comment" | tr -d '"')
    elif [[ $comment != "the same"* ]]; then
        refused=''
        reads=$(grep -oE 'reads [^ ,]+' <<<"$comment" | awk '{print $2}')
        writes=$(grep -oE 'writes [^ ,]+' <<<"$comment" | awk '{print $2}')
    fi
    find "$run" -name '*.PAL' -delete
    out=$(cd "$run" && "$bin" "$arg" </dev/null 2>"$scratch/err")
    status=$?
    if [ -n "$refused" ]; then
        # The message on standard output, its hint in one line beside it.
        [ $status = 1 ] && [ "$out" = "$refused" ] && [ "$(wc -l <"$scratch/err")" = 1 ] &&
            ok "tinvex $arg is refused with \"$refused\"" ||
            bad "tinvex $arg gave status $status, [$out] and [$(cat "$scratch/err")], the README says \"$refused\""
    elif [ $status != 0 ] || [ -n "$out$(cat "$scratch/err")" ] || [ ! -f "$run/$writes" ]; then
        bad "tinvex $arg gave status $status, [$out] and $(cd "$run" && find . -name '*.PAL'), the README says $writes"
    elif ! $py "$rules" "$run/$reads" | cmp -s - "$run/$writes"; then
        bad "tinvex $arg did not read $reads"
    else
        ok "tinvex $arg reads $reads and writes $writes"
    fi
done <<<"$examples"

# "head -5 ROSE.PAL" after a run on the sample.
want=$(sed -n '/^    \$ head -5 ROSE.PAL/,/^$/p' "$readme" | sed '1d; /^$/d; s/^    //')
(cd "$run" && "$bin" rose </dev/null >/dev/null 2>&1)
have=$(head -5 "$run/ROSE.PAL" | tr -d '\r')
[ -n "$want" ] && [ "$want" = "$have" ] && ok "the README's first lines of ROSE.PAL are the program's" ||
    bad "the README shows [$want], the program writes [$have]"

# The lines on standard error as the README shows them: a refusal with its
# hint (both streams, as a terminal shows them), the answer a shown run
# keeps (for the sample, by the rules' count of its entries) and the notice
# for the 24-bit PCX of the fixtures.
block_after() { sed -n "/^    $1/,/^\$/p" "$readme" | sed '/^$/d; s/^    //'; }
want=$(block_after '\$ tinvex pictures\/sunset' | sed 1d)
have=$(cd "$run" && "$bin" pictures/sunset </dev/null 2>&1)
[ -n "$want" ] && [ "$want" = "$have" ] && ok "the README's refusal and hint are the program's" ||
    bad "the README shows [$want], the program prints [$have]"
entries=$(($($py "$rules" "$root/examples/sunset.pcx" | wc -l) - 3))
answer="SUNSET.PAL: $entries entries ($((entries - 1))/256 used, $((100 - entries * 100 / 256))% optimized)"
grep -qxF "    $answer" "$readme" && ok "the README's answer line is the sample's: $answer" ||
    bad "the README lacks the answer line [$answer]"
notice=$(cd "$run" && cp "$root/tests/fixtures/not256/pil24bit.pcx" rgb.pcx && "$bin" rgb </dev/null 2>&1 >/dev/null)
grep -qxF "    $notice" "$readme" && ok "the README's notice is the program's for a 24-bit PCX" ||
    bad "the README lacks the notice [$notice]"
# The header-size sentence: the total the rules compute for its Xmax and Ymax.
sides=$(tr -s ' \n' '  ' <"$readme" | grep -oE 'Xmax = Ymax = [0-9]+ gives [^=]*= [0-9,]+' | head -1)
side=$(grep -oE 'Ymax = [0-9]+' <<<"$sides" | grep -oE '[0-9]+')
total=$($py - "$root/tests/tools" "${side:-0}" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import pcx_rules
header = bytearray(128)
struct.pack_into("<HH", header, 8, int(sys.argv[2]), int(sys.argv[2]))
print("{:,}".format(pcx_rules.scan(bytes(header) + b"\x01")[3]))
PY
)
[ -n "$side" ] && [ "${sides##* }" = "$total" ] && ok "the README's header of $side x $side totals $total, as the rules compute" ||
    bad "the README says [$sides], the rules give $total"

# Every message, of the driver and of the DOS start-up code, is in the table
# of the Messages section, with ROSE.PCX or ROSE.PAL for the name.
table=$(sed -n '/^## Messages/,/^## /p' "$readme" | grep '^| `')
messages=$( (grep -ho 'printf("[^"]*' "$root"/src/driver/*.cpp | sed 's/^printf("//; s/\\n//g'
    grep -ho '\.ascii *"[^"$]*' "$root"/src/platform/dos/crt0.S | sed 's/^\.ascii *"//; s/\\r\\n//') | grep .)
[ "$(wc -l <<<"$messages")" -ge 7 ] || bad "found only [$messages] in the sources"
while IFS= read -r message; do
    case $message in
        *write*) shown=${message//%s/ROSE.PAL} ;;
        *) shown=${message//%s/ROSE.PCX} ;;
    esac
    grep -qF -- "| \`$shown\` |" <<<"$table" && ok "the Messages table has \"$shown\"" || bad "the Messages table lacks \"$shown\""
done <<<"$messages"

# Every package scripts/test-deps.sh may install is named in the Tests section.
tests_section=$(sed -n '/^## Tests/,/^## /p' "$readme" | tr -s ' \n,.' '    ')
packages=$(sed -n '/^probes=(/,/^)/p' "$root/scripts/test-deps.sh" | grep -oE ':[a-z0-9][a-z0-9.+-]*' | tr -d : | sort -u)
[ "$(wc -w <<<"$packages")" -ge 20 ] || bad "found only [$packages] in scripts/test-deps.sh"
missing=$(for p in $packages; do [[ " $tests_section " == *" $p "* ]] || echo "$p"; done | tr '\n' ' ')
[ -z "$missing" ] && ok "the README names the $(wc -w <<<"$packages") packages the tests install" ||
    bad "the README's Tests section does not name: $missing"
grep -q "the npm registry" <<<"$tests_section" && ok "the README says the DOS tests need the npm registry" ||
    bad "the README's Tests section does not say that the npm registry is needed"

exit $fail
