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
