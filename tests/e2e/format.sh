#!/usr/bin/env bash
# The C++ sources keep the root .clang-format.
source "$(dirname "$0")/preamble.bash"
cd "$root" || exit 1
files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'bench/*.cpp' 'bench/*.h' 2>/dev/null)
[ -n "$files" ] || files=$(find src tests fuzz bench -name '*.cpp' -o -name '*.h')
# shellcheck disable=SC2086
if ! clang-format --dry-run -Werror $files; then
    echo "FAIL: run clang-format -i on the files above"
    exit 1
fi
echo "ok: $(echo "$files" | wc -l) files formatted"
