#!/usr/bin/env bash
# Every fixture in a batch run: the palette file written must be byte-exact,
# nothing printed, status 0, and no file besides the palette file left.
source "$(dirname "$0")/preamble.bash"
for image in "$root"/tests/fixtures/*.pcx; do
    name=$(basename "$image" .pcx)
    dir="$scratch/$name"
    mkdir -p "$dir" && cp "$image" "$dir/"
    (cd "$dir" && "$bin" "$name" </dev/null >stdout.txt 2>stderr.txt)
    status=$?
    upper=$(echo "$name" | tr a-z A-Z)
    problems=()
    [ "$status" -eq 0 ] || problems+=("status $status")
    [ -s "$dir/stdout.txt" ] && problems+=("printed: $(head -c 200 "$dir/stdout.txt")")
    [ -s "$dir/stderr.txt" ] && problems+=("stderr: $(head -c 200 "$dir/stderr.txt")")
    if ! cmp -s "$dir/$upper.PAL" "${image%.pcx}.expected"; then
        problems+=("palette file differs from ${name}.expected")
    fi
    # The expected file must still be what the independent rules give.
    if ! /usr/bin/python3 "$root/tests/tools/pcx_rules.py" "$image" | cmp -s - "${image%.pcx}.expected"; then
        problems+=("${name}.expected is stale")
    fi
    left=$(cd "$dir" && ls -A | grep -v -x -e "$name.pcx" -e "$upper.PAL" -e stdout.txt -e stderr.txt)
    [ -n "$left" ] && problems+=("left behind: $left")
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $name: ${problems[*]}"
        fail=1
    else
        echo "ok   $name"
    fi
done
exit $fail
