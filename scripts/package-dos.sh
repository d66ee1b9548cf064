#!/usr/bin/env bash
# Packs the DOS program into a zip for DOS users: TINVEX.COM, README.TXT with
# DOS line ends, and the sample image.
# Usage: package-dos.sh TINVEX.COM OUTPUT.zip [SOURCE-ROOT]
set -euo pipefail
com=${1:?usage: package-dos.sh TINVEX.COM OUTPUT.zip [SOURCE-ROOT]}
out=${2:?usage: package-dos.sh TINVEX.COM OUTPUT.zip [SOURCE-ROOT]}
root=${3:-$(cd "$(dirname "$0")/.." && pwd)}

if [ ! -s "$com" ]; then
    echo "package-dos: $com is missing; the DOS program is built with 'make dos'" >&2
    exit 1
fi
if ! command -v zip >/dev/null; then
    echo "package-dos: zip is not installed (Debian package zip)" >&2
    exit 1
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/tinvex-dos.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$com" "$stage/TINVEX.COM"
cp "$root/examples/sunset.pcx" "$stage/SUNSET.PCX"
# DOS text: CR LF on every line, the last one included.
sed 's/\r$//; s/$/\r/' "$root/doc/dos/README.TXT" >"$stage/README.TXT"

(cd "$stage" && zip -q -X -D package.zip TINVEX.COM README.TXT SUNSET.PCX)
# Copied beside the target and renamed, so a failed run leaves no broken zip.
mkdir -p "$(dirname "$out")"
cp "$stage/package.zip" "$out.part"
mv -f "$out.part" "$out"
echo "package-dos: $out"
