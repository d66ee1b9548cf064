#!/usr/bin/env bash
# TINVEX.COM in DOSBox with little memory: LOADFIX takes most of it before
# the program loads, so DOS gives the .COM less than it needs (DOSBox still
# sets SP to FFFEh). The memory check reads the PSP's top of memory and
# refuses with "ERROR: Not enough memory." and status 1 before anything
# else is done; with enough left the run goes on to its usual refusal.
source "$(dirname "$0")/lib/preamble.bash"

dir=$scratch/c
mkdir -p "$dir"
cp "$TINVEX_COM" "$dir/"
cp "$root/tests/fixtures/pnmsun33.pcx" "$dir/ROSE.PCX"

# name | LOADFIX's kilobytes | argument | expected text ('\n' = CR LF)
cases=(
    "little|600|rose|ERROR: Not enough memory.\n"
    "missing|600|nothere|ERROR: Not enough memory.\n"
    "enough|400|nothere|ERROR: File not found [NOTHERE.PCX].\n"
)
{
    for entry in "${cases[@]}"; do
        IFS='|' read -r name size arg _ <<<"$entry"
        printf 'LOADFIX -%s > NUL\r\nTINVEX.COM %s > %s.OUT\r\n' "$size" "$arg" "$name"
        errorlevel_lines "$name.EL"
        printf 'LOADFIX -f > NUL\r\n'
    done
    printf 'exit\r\n'
} >"$dir/RUN.BAT"
dos_batch "$dir"

for entry in "${cases[@]}"; do
    IFS='|' read -r name size arg text <<<"$entry"
    out=$(ls "$dir" | grep -i -x "$name.out")
    want=$(printf "${text//\\n/\\r\\n}" | od -An -c)
    got=$([ -n "$out" ] && od -An -c <"$dir/$out")
    status=$(status_of "$(ls -d "$dir"/* | grep -i -x "$dir/$name.el")")
    if [ "$got" != "$want" ] || [ "$status" != 1 ]; then
        bad "$name (LOADFIX -$size): status $status, printed [$(tr -d '\r' <"$dir/$out" 2>/dev/null)]"
    else
        echo "ok   $name (LOADFIX -$size): $(tr -d '\r\n' <"$dir/$out"), status 1"
    fi
done
left=$(cd "$dir" && ls | grep -i '\.pal$')
[ -z "$left" ] || bad "a palette file was made: $left"
[ "$failures" = 0 ]
