#!/usr/bin/env bash
# valgrind's memcheck over a few runs of a plain build (the program under test
# is built with ASan, which valgrind cannot run): good images, refusals, a cut
# and a lying file, a palette file that cannot be written, closed descriptors.
# Not the shared preamble: it empties the scratch folder, where this keeps
# its own build from run to run.
set -uo pipefail
root=$2 scratch=$3
py=/usr/bin/python3
command -v valgrind >/dev/null || { echo "FAIL: valgrind is not installed (Debian package valgrind)"; exit 1; }
mkdir -p "$scratch"
plain=$scratch/plain
generator=Ninja
command -v ninja >/dev/null || generator="Unix Makefiles"
if ! { cmake -S "$root" -B "$plain" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINVEX_TESTS=OFF &&
    cmake --build "$plain" --target tinvex; } >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log"
    echo "FAIL: cannot build the plain program"
    exit 1
fi
bin=$plain/tinvex
in=$scratch/inputs
rm -rf "$in" "$scratch/runs" && mkdir -p "$in"
"$py" "$root/tests/e2e/make_bad_inputs.py" "$in" "$root" >/dev/null || { echo "FAIL: cannot make the inputs"; exit 1; }
rm -rf "$in/mutants"

# A memcheck error has a status of its own, apart from a refusal's 1.
vg=(valgrind -q --error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite,indirect)
fail=0 n=0
# check WHAT STATUS PALETTE|- IMAGE|- [io] -- ARGS: one run in a new folder.
check() {
    local what=$1 want=$2 palette=$3 image=$4 io=$5
    shift 6
    n=$((n + 1))
    local dir=$scratch/runs/$n
    mkdir -p "$dir"
    [ "$image" != - ] && cp "$image" "$dir/"
    (
        cd "$dir" || exit 125
        case $io in
        closed) exec timeout 120 "${vg[@]}" --log-file="$dir/valgrind.log" "$bin" "$@" <&- >&- ;;
        *) exec timeout 120 "${vg[@]}" --log-file="$dir/valgrind.log" "$bin" "$@" </dev/null >"$dir/out" ;;
        esac
    ) 2>"$dir/err"
    local status=$?
    local problems=()
    [ "$status" = "$want" ] || problems+=("status $status, want $want")
    [ -s "$dir/valgrind.log" ] && problems+=("memcheck: $(head -c 2000 "$dir/valgrind.log")")
    # Standard error: a refusal's hint, or the notice the rules give for the
    # image of a completed run (nothing for a 256-colour PCX).
    if [ "$want" = 0 ] && [ "$io" != closed ]; then
        [ "$(cat "$dir/err")" = "$("$py" "$root/tests/tools/pcx_notice.py" "$image")" ] ||
            problems+=("stderr: $(head -c 300 "$dir/err")")
    elif [ "$want" != 0 ] && [ "$(grep -c '' "$dir/err")" != 1 ]; then
        problems+=("stderr: $(head -c 300 "$dir/err"), not one line")
    fi
    if [ "$palette" != - ] && ! "$py" "$root/tests/tools/pcx_rules.py" "$image" | cmp -s - "$dir/$palette"; then
        problems+=("$palette is not what the rules give")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAIL $what: ${problems[*]}"
        fail=1
    else
        echo "ok   $what"
    fi
}

fixtures=$root/tests/fixtures
check "every index" 0 ALL256.PAL "$fixtures/all256.pcx" batch -- all256
check "padded lines" 0 PADDED.PAL "$fixtures/padded.pcx" batch -- padded
check "the sample image" 0 SUNSET.PAL "$root/examples/sunset.pcx" batch -- sunset
check "cut short" 0 CUT.PAL "$in/cut.pcx" batch -- cut
check "ends on a marker" 0 ENDMARK.PAL "$in/endmark.pcx" batch -- endmark
check "32767 x 32767" 0 HUGE.PAL "$in/huge.pcx" batch -- huge
check "negative width" 0 NEGW.PAL "$in/negw.pcx" batch -- negw
check "a PNG renamed" 0 PNG.PAL "$in/png.pcx" batch -- png
check "descriptors closed" 0 GOOD.PAL "$in/good.pcx" closed -- good
check "no argument" 1 - - batch --
check "13 characters" 1 - - batch -- abcdefghijklm
check "not found" 1 - - batch -- nothere
check "no colour table" 1 - "$in/short.pcx" batch -- short
mkdir -p "$scratch/runs/$((n + 1))/GOOD.PAL"
check "cannot write" 1 - "$in/good.pcx" batch -- good
exit $fail
