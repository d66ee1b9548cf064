#!/usr/bin/env bash
# ctest's web.formats: the page's picture readers in node (no browser), or
# skipped with a word where node is missing.
#     formats.sh NODE
set -uo pipefail
node=${1:-}
if [ -z "$node" ] || ! [ -x "$node" ]; then
    echo "web.formats: skipped, node is missing (Debian's package nodejs)"
    exit 77
fi
exec "$node" --test "$(dirname "$0")/formats_test.js"
