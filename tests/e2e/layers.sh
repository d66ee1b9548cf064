#!/usr/bin/env bash
# The layers of the house: no library link needs --start-group; includes
# and calls between the source files go from higher parts to lower ones
# only and never in a circle, in the host program's objects and in the DOS
# build's (tests/tools/layers.py names the parts). src/sources.list names
# every source once, and each build compiles for each target just what it
# names.
source "$(dirname "$0")/preamble.bash"

cd "$root" || exit 1
groups=$(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' '*.mk' 2>/dev/null |
    xargs grep -l -e 'start-group' 2>/dev/null)
[ -z "$groups" ] && echo "ok: no link needs --start-group" || bad "--start-group in: $groups"

python3 tests/tools/layers.py includes "$root" || fail=1
python3 tests/tools/layers.py sources "$root" || fail=1

# The checks themselves: a source that no part names, a part that names a
# file that is not there, a program of a part that no line has, and one
# module including another, are found.
mkdir -p "$scratch/tree" && cp -r "$root/src" "$scratch/tree/"
touch "$scratch/tree/src/image/stray.cpp"
echo "logic += image/missing.cpp" >>"$scratch/tree/src/sources.list"
echo "stray_program = logic nowhere" >>"$scratch/tree/src/sources.list"
echo '#include "image/scan.h"' >>"$scratch/tree/src/screen/progress.cpp"
found=$(python3 tests/tools/layers.py sources "$scratch/tree"; python3 tests/tools/layers.py includes "$scratch/tree")
for want in "names no part for src/image/stray.cpp" "no file src/image/missing.cpp" \
    "stray_program names nowhere, which no line has" \
    "screen/progress (screen) reaches image/scan (image), a module beside it"; do
    grep -qF "$want" <<<"$found" && echo "ok: the check finds \"$want\"" || bad "the check misses \"$want\""
done

# The objects that the build's compile database names under a folder: a
# source moved or removed leaves its old object behind, which is no part
# of any program.
built_objects() {
    python3 - "$(dirname "$bin")/compile_commands.json" "$1" <<'PY'
import json, os, shlex, sys
database, folder = sys.argv[1], os.path.abspath(sys.argv[2])
for entry in json.load(open(database)):
    words = shlex.split(entry["command"])
    if "-o" in words:
        out = os.path.join(entry["directory"], words[words.index("-o") + 1])
        if out.startswith(folder + os.sep) and os.path.exists(out):
            print(out)
PY
}

# Each part of the list's programs that the host build makes has its
# library (tinvex_PART) or is the terminal program's own sources (tinvex),
# and holds just that part's sources; the terminal program is those parts,
# no more.
cmake_dir="$(dirname "$bin")/src/CMakeFiles"
terminal_parts=$(python3 tests/tools/layers.py parts "$root" tinvex) || bad "no tinvex_program"
own=()
for part in $(printf '%s\n' $terminal_parts $(python3 tests/tools/layers.py parts "$root" web) | awk '!seen[$0]++'); do
    if [ -d "$cmake_dir/tinvex_$part.dir" ]; then
        # shellcheck disable=SC2046
        python3 tests/tools/layers.py program "$root" "$part" $(built_objects "$cmake_dir/tinvex_$part.dir") ||
            fail=1
    elif [[ " $terminal_parts " == *" $part "* ]]; then
        own+=("$part")
    fi
done
# shellcheck disable=SC2046
python3 tests/tools/layers.py program "$root" "$(IFS=,; echo "${own[*]}")" $(built_objects "$cmake_dir/tinvex.dir") ||
    fail=1
program_objects=$(for part in $terminal_parts; do
    [ -d "$cmake_dir/tinvex_$part.dir" ] && built_objects "$cmake_dir/tinvex_$part.dir"
done; built_objects "$cmake_dir/tinvex.dir")
# shellcheck disable=SC2086
python3 tests/tools/layers.py program "$root" tinvex_program $program_objects || fail=1

objects=$(built_objects "$(dirname "$bin")/src")
if [ -z "$objects" ]; then
    bad "no object files of the host program beside $bin"
else
    # shellcheck disable=SC2086
    python3 tests/tools/layers.py calls "$root" $objects || fail=1
fi

if make --no-print-directory -C "$root" -f src/platform/dos/dos.mk BUILD="$scratch" all \
    > "$scratch/dos-build.log" 2>&1; then
    dos_objects=$(find "$scratch/dos/obj/src" -name '*.o' | sort)
    # shellcheck disable=SC2086
    python3 tests/tools/layers.py calls "$root" $dos_objects || fail=1
    # shellcheck disable=SC2086
    python3 tests/tools/layers.py program "$root" dos_program $dos_objects || fail=1
else
    bad "the DOS build failed:"
    tail -5 "$scratch/dos-build.log"
fi
exit $fail
