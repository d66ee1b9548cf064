#!/usr/bin/env bash
# Full runs of TINVEX.COM in DOSBox on every fixture and the sample image,
# each ended by a key sent to DOSBox's window: the palette file written is
# byte-identical with the host build's and with the expected file, nothing
# is printed, the status is 0 and no temporary file is left.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir" "$scratch/host"
cp "$TINVEX_COM" "$dir/"
images=("$root"/tests/fixtures/*.pcx "$root/examples/sunset.pcx")
names=()
for image in "${images[@]}"; do
    name=$(basename "$image" .pcx | tr a-z A-Z)
    [ ${#name} -le 8 ] || fail "$name: longer than a DOS name"
    cp "$image" "$dir/$name.PCX"
    names+=("$name")
done
{
    for name in "${names[@]}"; do
        printf 'TINVEX.COM %s > %s.OUT\r\n' "$(echo "$name" | tr A-Z a-z)" "$name"
        errorlevel_lines "$name.EL"
        printf 'echo next > %s.FIN\r\n' "$name"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"

xvfb_start
dos_start "$dir" svga_s3
for name in "${names[@]}"; do
    if ! wait_for_file "$dir/$name.PAL" 30; then
        bad "$name: no palette file appeared"
        break
    fi
    sleep 0.3 # the result box and the key wait come right after the file
    if ! key_until "$dir/$name.FIN"; then
        bad "$name: the run did not end on a key"
        break
    fi
done
dos_wait_end 20 || echo "note: DOSBox had to be stopped"

for i in "${!names[@]}"; do
    name=${names[$i]} image=${images[$i]}
    problems=()
    # The host build on the same file, as a batch run.
    mkdir -p "$scratch/host/$name"
    cp "$image" "$scratch/host/$name/$name.PCX"
    (cd "$scratch/host/$name" && "$bin" "$name" </dev/null >/dev/null 2>&1)
    if [ ! -f "$dir/$name.PAL" ]; then
        problems+=("no palette file")
    else
        cmp -s "$dir/$name.PAL" "$scratch/host/$name/$name.PAL" ||
            problems+=("palette file differs from the host build's")
        if [ "$image" != "$root/examples/sunset.pcx" ]; then
            cmp -s "$dir/$name.PAL" "${image%.pcx}.expected" ||
                problems+=("palette file differs from $(basename "${image%.pcx}").expected")
        fi
    fi
    [ -f "$dir/$name.OUT" ] && [ -s "$dir/$name.OUT" ] && problems+=("printed: $(head -c 100 "$dir/$name.OUT")")
    status=$(status_of "$dir/$name.EL")
    [ "$status" = 0 ] || problems+=("exit status $status")
    if [ ${#problems[@]} -gt 0 ]; then
        bad "$name: ${problems[*]}"
    else
        echo "ok   $name ($(($(wc -l <"$dir/$name.PAL") - 3)) colours)"
    fi
done
left=$(cd "$dir" && ls -A | grep -v -x -e TINVEX.COM -e RUN.BAT -e '.*\.\(PCX\|PAL\|OUT\|EL\|FIN\)')
[ -z "$left" ] || {
    bad "left behind: $left"
}
[ "$failures" -eq 0 ] || fail "$failures fixture run(s) wrong"
echo "all ${#names[@]} palette files identical with the host build's"
