#!/usr/bin/env bash
# The palette file's replacement when a DOS rename fails: FILECHK.COM makes
# chosen renames fail (through its own interrupt 21h hook) while the DOS
# layer writes a new OLD.PAL over an old one. At every step one good file
# must be left: the new one in place, or the old one back, or, when neither
# rename can be undone, both under their side names; a failure is reported.
# The image is never the target, under any spelling DOS resolves to it.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir"
cp "$(dirname "$TINVEX_COM")/FILECHK.COM" "$dir/"
{
    printf 'FILECHK.COM > FILES.OUT\r\n'
    errorlevel_lines FILES.EL
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
dos_batch "$dir"
expected=$(printf '%s\r\n' \
    "no fault: close 0, OLD.PAL new" \
    "old aside fails: close -1, OLD.PAL old" \
    "new in place fails: close -1, OLD.PAL old" \
    "new in place and old back fail: close -1, OLD.PAL -, TINVEX00.\$\$\$ new, TINVEX01.\$\$\$ old" \
    "no old file, new in place fails: close -1, OLD.PAL -" \
    "the image as the target: refused, another name: opened, IMAGE.PCX image")
got=$(cat "$dir/FILES.OUT" 2>/dev/null)
if [ "$got" != "$expected" ]; then
    echo "FILECHK.COM printed:"
    tr -d '\r' <"$dir/FILES.OUT" 2>/dev/null | sed 's/^/    /'
    echo "expected:"
    echo "$expected" | tr -d '\r' | sed 's/^/    /'
    fail "a failed rename did not leave one good palette file"
fi
[ "$(status_of "$dir/FILES.EL")" = 0 ] || fail "FILECHK.COM ended with status $(status_of "$dir/FILES.EL")"
left=$(cd "$dir" && ls -A | grep -v -x -e FILECHK.COM -e RUN.BAT -e 'FILES\..*')
[ -z "$left" ] || fail "FILECHK.COM left files: $left"
tr -d '\r' <"$dir/FILES.OUT"
echo "whatever rename fails, one good palette file is left"
