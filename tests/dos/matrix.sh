#!/usr/bin/env bash
# The bad-input matrix against TINVEX.COM in DOSBox: each case ends with the
# same palette file (or none), the same message and the same exit status as
# the host build in an identical folder; no temporary file is left, and a
# palette file that cannot be replaced survives intact.
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir/SUB"
cp "$TINVEX_COM" "$dir/"
$PY "$DOS_LIB/make_matrix.py" "$dir" "$root/examples/sunset.pcx" || fail "cannot make the images"
printf 'an older palette file\r\n' >"$dir/FROZEN.PAL"
mkdir "$dir/FOLDPAL.PAL"

# name | DOS arguments | host arguments | palette file
cases=(
    "TRUNC|trunc|trunc|TRUNC.PAL"
    "HUGE|huge|huge|HUGE.PAL"
    "HUGEWRAP|hugewrap|hugewrap|HUGEWRAP.PAL"
    "ZERO|zero|zero|ZERO.PAL"
    "NEG|neg.pcx|neg.pcx|NEG.PAL"
    "RGB24|rgb24|rgb24|RGB24.PAL"
    "PNGBIG|pngbig|pngbig|PNGBIG.PAL"
    "PNGTINY|pngtiny|pngtiny|PNGTINY.PAL"
    "ENDMARK|endmark|endmark|ENDMARK.PAL"
    "NAME12D|abcdefgh.pcx|abcdefgh.pcx|ABCDEFGH.PAL"
    # DOS keeps 8.3 names: ABCDEFGHIJKL.PCX is ABCDEFGH.PCX there.
    "NAME12|abcdefghijkl|abcdefgh|ABCDEFGH.PAL"
    "SUBDIR|sub/pic|sub/pic|SUB/PIC.PAL"
    # The same file again with the DOS separator: the palette file is replaced.
    "SUBBACK|sub\\pic|sub/pic|SUB/PIC.PAL"
    "FROZEN|frozen|frozen|FROZEN.PAL"
    "FOLDPAL|foldpal|foldpal|FOLDPAL.PAL"
)

# The host build first, in a copy of the folder as it is now.
host=$scratch/host
cp -r "$dir" "$host"
frozen_ok=1
if ! chattr +i "$dir/FROZEN.PAL" "$host/FROZEN.PAL" 2>/dev/null; then
    frozen_ok=0
    echo "note: chattr +i is not possible here; the FROZEN case is skipped"
fi
unfreeze() { chattr -i "$dir/FROZEN.PAL" "$host/FROZEN.PAL" 2>/dev/null; }
trap 'unfreeze; dos_cleanup' EXIT

for entry in "${cases[@]}"; do
    IFS='|' read -r name _ hargs _ <<<"$entry"
    # shellcheck disable=SC2086 # split as a command line is
    (cd "$host" && "$bin" $hargs </dev/null | sed 's/$/\r/' >"$scratch/$name.host-out"
        echo "${PIPESTATUS[0]}" >"$scratch/$name.host-status")
done

{
    for entry in "${cases[@]}"; do
        IFS='|' read -r name dargs _ _ <<<"$entry"
        printf 'TINVEX.COM %s > %s.OUT\r\n' "$dargs" "$name"
        errorlevel_lines "$name.EL"
        printf 'echo next > %s.FIN\r\n' "$name"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"

# A new palette file, or a replaced one (a new file under the old name).
# The change time goes with the inode, which a new file may reuse.
inode() { stat -c '%i %.9Z' "$1" 2>/dev/null || echo none; }
new_file() {
    local path=$1 old=$2 i
    for i in $(seq 300); do
        [ -f "$path" ] && [ "$(inode "$path")" != "$old" ] && return 0
        sleep 0.1
    done
    return 1
}
# The inode each palette file has before the run that writes it: known
# before DOSBox starts, or after the earlier run on the same file (which
# waits for its key, so the next one cannot have begun).
declare -A last_inode
for entry in "${cases[@]}"; do
    IFS='|' read -r _ _ _ pal <<<"$entry"
    last_inode[$pal]=$(inode "$dir/$pal")
done

xvfb_start
dos_start "$dir" svga_s3
for entry in "${cases[@]}"; do
    IFS='|' read -r name _ _ pal <<<"$entry"
    # A refusal ends the run before the keyboard is hooked: no key for it,
    # or the key would land in the next run.
    if grep -q -e "File not found" -e "No colour table" -e "Invalid filename" "$scratch/$name.host-out"; then
        wait_for_file "$dir/$name.FIN" 30 || fail "$name: the refused run did not end"
        continue
    fi
    if [ "$(cat "$scratch/$name.host-status")" = 0 ]; then
        new_file "$dir/$pal" "${last_inode[$pal]}" || fail "$name: no palette file appeared"
        last_inode[$pal]=$(inode "$dir/$pal")
        sleep 0.3 # the result box and the key wait come right after the file
    else
        sleep 1 # no file to wait for: time for the run to reach its key wait
    fi
    key_until "$dir/$name.FIN" || fail "$name: the run did not end on a key"
done
dos_wait_end 20 || echo "note: DOSBox had to be stopped"

for entry in "${cases[@]}"; do
    IFS='|' read -r name _ _ pal <<<"$entry"
    [ "$name" = FROZEN ] && [ "$frozen_ok" = 0 ] && continue
    problems=()
    cmp -s "$dir/$name.OUT" "$scratch/$name.host-out" ||
        problems+=("printed [$(tr '\r\n' '~|' <"$dir/$name.OUT")], the host [$(tr '\r\n' '~|' <"$scratch/$name.host-out")]")
    status=$(status_of "$dir/$name.EL")
    [ "$status" = "$(cat "$scratch/$name.host-status")" ] ||
        problems+=("status $status, the host $(cat "$scratch/$name.host-status")")
    if [ -f "$host/$pal" ] || [ -f "$dir/$pal" ]; then
        cmp -s "$dir/$pal" "$host/$pal" || problems+=("$pal differs from the host build's")
    elif [ -e "$dir/$pal" ] && [ ! -d "$dir/$pal" ]; then
        problems+=("$pal written, the host wrote none")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        bad "$name: ${problems[*]}"
    else
        echo "ok   $name: status $status$([ -s "$dir/$name.OUT" ] && echo ", $(tr -d '\r' <"$dir/$name.OUT")")"
    fi
done

# The palette files that could not be replaced are as they were.
if [ "$frozen_ok" = 1 ]; then
    [ "$(cat "$dir/FROZEN.PAL")" = "$(printf 'an older palette file\r')" ] ||
        bad "FROZEN: the old palette file was changed"
    grep -q "Cannot write \[FROZEN.PAL\]" "$dir/FROZEN.OUT" ||
        bad "FROZEN: no Cannot write message"
fi
[ -d "$dir/FOLDPAL.PAL" ] || bad "FOLDPAL: the folder is gone"
grep -q "Cannot write \[FOLDPAL.PAL\]" "$dir/FOLDPAL.OUT" ||
    bad "FOLDPAL: no Cannot write message"
[ -e "$dir/PNGTINY.PAL" ] && bad "PNGTINY: a palette file was written"
left=$(find "$dir" -iname 'TINVEX*.$$$')
[ -z "$left" ] || bad "temporary files left: $left"
[ "$failures" -eq 0 ] || fail "$failures matrix case(s) wrong"
echo "the DOS matrix agrees with the host build"
