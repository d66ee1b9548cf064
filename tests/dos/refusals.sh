#!/usr/bin/env bash
# TINVEX.COM in DOSBox: each refusal prints its exact text (CR LF line ends)
# through DOS, ends with status 1, and leaves no file behind; the host build
# says the same for the same folder.
# emulators: dosbox dosbox-x
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir"
cp "$TINVEX_COM" "$dir/"
: >"$dir/empty.pcx"
head -c 767 "$root/examples/sunset.pcx" >"$dir/short.pcx"
mkdir "$dir/folder.pcx"

# name | arguments | expected text ('\n' = CR LF)
cases=(
    "noarg||You must specify a filename : TINVEX example.pcx\n\n"
    "long13|abcdefghijklm|ERROR: Invalid filename.\n"
    "long13d|abcdefgh.pcxx|ERROR: Invalid filename.\n"
    "missing|nothere|ERROR: File not found [NOTHERE.PCX].\n"
    "missext|nothere.bmp|ERROR: File not found [NOTHERE.PCX].\n"
    "extra|nothere short|ERROR: File not found [NOTHERE.PCX].\n"
    "dotdir|..\\x|ERROR: File not found [.PCX].\n"
    "dotslash|../x|ERROR: File not found [.PCX].\n"
    "nonascii|"$'caf\x82'"|ERROR: File not found [CAF\x82.PCX].\n"
    "folder|folder|ERROR: File not found [FOLDER.PCX].\n"
    "empty|empty|ERROR: No colour table [EMPTY.PCX].\n"
    "short|Short.pcx|ERROR: No colour table [SHORT.PCX].\n"
)

{
    for entry in "${cases[@]}"; do
        IFS='|' read -r name args _ <<<"$entry"
        printf 'TINVEX.COM %s > %s.OUT\r\n' "$args" "$name"
        errorlevel_lines "$name.EL"
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
before=$(cd "$dir" && ls -A | sort)
dos_batch "$dir"

for entry in "${cases[@]}"; do
    IFS='|' read -r name args text <<<"$entry"
    out=$(ls "$dir" | grep -i -x "$name.out")
    problems=()
    if [ -z "$out" ]; then
        problems+=("no output file (did DOSBox run the batch?)")
    else
        expected=$(printf "${text//\\n/\\r\\n}" | od -An -c)
        got=$(od -An -c <"$dir/$out")
        [ "$got" = "$expected" ] || problems+=("printed [$(tr '\r\n' '~|' <"$dir/$out")]")
        # The host build, in a copy of the folder, says the same (LF there).
        host=$scratch/host-$name
        rm -rf "$host" && cp -r "$dir" "$host"
        # shellcheck disable=SC2086 # the arguments are split as DOS splits them
        host_text=$(cd "$host" && "$bin" $args </dev/null | sed 's/$/\r/' | od -An -c)
        [ "$host_text" = "$got" ] || problems+=("the host build prints something else")
    fi
    status=$(status_of "$dir/$(ls "$dir" | grep -i -x "$name.el")")
    [ "$status" = 1 ] || problems+=("exit status $status, not 1")
    if [ ${#problems[@]} -gt 0 ]; then
        bad "$name: ${problems[*]}"
    else
        echo "ok   $name"
    fi
done

# Nothing but the outputs of the batch may have appeared.
after=$(cd "$dir" && ls -A | grep -v -i -e '\.OUT$' -e '\.EL$' | sort)
[ "$after" = "$before" ] || {
    bad "files left behind: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
}
[ "$failures" -eq 0 ] || fail "$failures refusal case(s) wrong"
echo "all refusals as expected"
