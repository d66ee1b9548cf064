#!/usr/bin/env bash
# The manual page: clean under mandoc's and man's own checks, and true to the
# program: its messages, exit statuses, environment, name limit and palette
# file example are those of the program as built.
source "$(dirname "$0")/preamble.bash"
page="$root/doc/tinvex.1"
[ -f "$page" ] || { echo "FAIL no manual page at $page"; exit 1; }

# Lint: every level, style included.
if out=$(mandoc -T lint -W all "$page" 2>&1) && [ -z "$out" ]; then
    ok "mandoc -T lint -W all is silent"
else
    bad "mandoc -T lint: $out"
fi
# man's formatter with its warnings on; no output on stderr.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] && ok "man --warnings is silent" || bad "man --warnings: $warnings"
# whatis and apropos read the NAME section through lexgrog.
whatis=$(lexgrog "$page" 2>&1)
grep -q '"tinvex - .*palette' <<<"$whatis" && ok "lexgrog reads the NAME line" || bad "lexgrog: $whatis"

# The page as a reader sees it, without line breaks inside long lines.
text=$(mandoc -T utf8 -O width=300 "$page" | sed 's/.\x08//g')
section() { awk -v s="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == s) } on' <<<"$text"; }
for s in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES DIAGNOSTICS CAVEATS; do
    [ -n "$(section "$s")" ] || bad "no $s section"
done

# Every message the program prints stands in DIAGNOSTICS, with NAME.PCX or
# NAME.PAL for the name.
diagnostics=$(section DIAGNOSTICS)
messages=$(grep -ho 'printf("[^"]*' "$root"/src/driver/*.cpp | sed 's/^printf("//; s/\\n//g')
[ "$(wc -l <<<"$messages")" -ge 4 ] || bad "found only [$messages] in the driver's sources"
while IFS= read -r message; do
    [ -n "$message" ] || continue
    case $message in
        *PAL* | *write*) name=NAME.PAL ;;
        *) name=NAME.PCX ;;
    esac
    shown=${message//%s/$name}
    if grep -qF -- "$shown" <<<"$diagnostics"; then ok "DIAGNOSTICS has \"$shown\""; else bad "DIAGNOSTICS lacks \"$shown\""; fi
done <<<"$messages"

# Every environment variable the program reads is in ENVIRONMENT, and the
# three the terminal side depends on are there whatever the sources say.
environment=$(section ENVIRONMENT)
variables=$( (grep -rhoE 'getenv\("[A-Z_]+"\)' "$root/src" | sed 's/getenv("//; s/")//'; printf '%s\n' COLORTERM NO_COLOR TERM) | sort -u)
for v in $variables; do
    grep -qE "^ +$v\b|, $v\b" <<<"$environment" && ok "ENVIRONMENT has $v" || bad "ENVIRONMENT lacks $v"
done

# Each exit status the program has is listed, and no other.
statuses=$(grep -hoE 'EXIT_[A-Z]+ = [0-9]+' "$root"/src/driver/*.cpp "$root"/src/driver/*.h | awk '{print $3}' | sort -u)
listed=$(section "EXIT STATUS" | awk '/^ +[0-9]+ / {print $1}' | sort -u)
[ -n "$statuses" ] && [ "$statuses" = "$listed" ] && ok "EXIT STATUS lists $(echo $statuses)" ||
    bad "EXIT STATUS lists [$(echo $listed)], the program has [$(echo $statuses)]"

# The name rule: the length the driver accepts is the one the page states.
limit=$(grep -hoE 'MAX_STEM = [0-9]+' "$root/src/driver/run.h" | awk '{print $3}')
grep -q "at most $limit characters" <<<"$(section CAVEATS)" && ok "CAVEATS states the $limit-character rule" ||
    bad "CAVEATS does not state 'at most $limit characters'"

# The lines on standard error as the page gives them: the answer a shown
# run keeps (for the sample, by the rules' count of its entries), the hint
# of its folder example and the notice for the fixtures' 24-bit PCX; and
# the header's total for its Xmax and Ymax, as the rules compute it.
flat=$(tr -s ' \n' '  ' <<<"$text")
entries=$(($($py "$root/tests/tools/pcx_rules.py" "$root/examples/sunset.pcx" | wc -l) - 3))
answer="SUNSET.PAL: $entries entries ($((entries - 1))/256 used, $((100 - entries * 100 / 256))% optimized)"
grep -qF "$answer" <<<"$flat" && ok "the page's answer line is the sample's" || bad "the page lacks [$answer]"
mkdir -p "$scratch/notes" && cp "$root/tests/fixtures/not256/pil24bit.pcx" "$scratch/notes/rgb.pcx"
hint=$(cd "$scratch/notes" && "$bin" pictures/sunset </dev/null 2>&1 >/dev/null)
command=${hint#*folder (} command=${command%).}
grep -qF "$command" <<<"$flat" && ok "the page's folder example is the program's hint" ||
    bad "the page lacks [$command] of the hint [$hint]"
notice=$(cd "$scratch/notes" && "$bin" rgb </dev/null 2>&1 >/dev/null)
grep -qF "$notice" <<<"$flat" && ok "the page's notice is the program's" || bad "the page lacks [$notice]"
total=$($py - "$root/tests/tools" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import pcx_rules
header = bytearray(128)
struct.pack_into("<HH", header, 8, 32767, 32767)
print("{:,}".format(pcx_rules.scan(bytes(header) + b"\x01")[3]))
PY
)
grep -qF "Xmax = Ymax = 32767 gives $total pixels" <<<"$flat" && ok "CAVEATS gives the rules' total, $total" ||
    bad "CAVEATS does not say that Xmax = Ymax = 32767 gives $total pixels"

# The page's examples of names, run through the program: refused, or looked
# for under the name the page says.
run_dir="$scratch/names" && mkdir -p "$run_dir"
while IFS='|' read -r arg want; do
    have=$(cd "$run_dir" && "$bin" "$arg" </dev/null 2>/dev/null)
    [ "$have" = "$want" ] && ok "tinvex '$arg' gives '$want'" || bad "tinvex '$arg' gives '$have', want '$want'"
done <<'EOF'
pictures/rose.pcx|ERROR: Invalid filename.
pics/rose|ERROR: File not found [PICS/ROSE.PCX].
../rose|ERROR: File not found [.PCX].
a.b.c|ERROR: File not found [A.PCX].
nothere|ERROR: File not found [NOTHERE.PCX].
EOF

# The palette file example: an image of two pixels, entries 0 and 5, with
# black for entry 0 and 252 84 0 for entry 5, gives the page's example file.
example=$(awk '/^\.Bd -literal/ { block = ""; on = 1; next } /^\.Ed/ { if (block ~ /63 21 0/) printf "%s", block; on = 0 } on { block = block $0 "\n" }' "$page")
[ -n "$example" ] || bad "no palette file example with '63 21 0' in the page"
printf '%s\n' "$example" | sed 's/^[ \t]*//; s/$/\r/' >"$scratch/example.pal"
/usr/bin/python3 - "$scratch/two/two.pcx" <<'EOF'
import os, struct, sys
header = bytearray(128)
header[0:4] = bytes([10, 5, 1, 8])
struct.pack_into('<4h', header, 4, 0, 0, 1, 0)     # Xmin Ymin Xmax Ymax: 2 x 1
header[65] = 1
struct.pack_into('<h', header, 66, 2)               # bytes per line
table = bytearray(768)
table[15:18] = bytes([252, 84, 0])
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
open(sys.argv[1], 'wb').write(bytes(header) + bytes([0x00, 0x05, 0x0C]) + bytes(table))
EOF
(cd "$scratch/two" && "$bin" two </dev/null >/dev/null 2>&1)
if cmp -s "$scratch/two/TWO.PAL" "$scratch/example.pal"; then
    ok "the page's palette file example is what the program writes"
else
    bad "the page's example differs from the program's file: $(diff <(od -c "$scratch/example.pal") <(od -c "$scratch/two/TWO.PAL" 2>&1) | head -6)"
fi

exit $fail
