#!/usr/bin/env bash
# Packs the DOS program for DOS users, in one of two forms:
#   package-dos.sh TINVEX.COM OUTPUT.zip [SOURCE-ROOT]
#     the plain zip: TINVEX.COM, README.TXT with DOS line ends, the sample
#   package-dos.sh --freedos TINVEX.COM OUTPUT.zip [SOURCE-ROOT]
#     a FreeDOS package: APPINFO/TINVEX.LSM, BIN/TINVEX.COM, DOC/TINVEX/
#     (README.TXT, LICENSE, SUNSET.PCX) and, from a git checkout,
#     SOURCE/TINVEX/SOURCES.ZIP with the tracked sources (their own long
#     names, as its comment says)
# The same inputs give the same bytes: every entry bears the time
# SOURCE_DATE_EPOCH (by default the time of the last commit), in UTC, and
# the entries go in in a fixed order. TINVEX_SITE, where the package is
# published, is the LSM's primary site; without it the LSM has none.
set -euo pipefail
usage="usage: package-dos.sh [--freedos] TINVEX.COM OUTPUT.zip [SOURCE-ROOT]"
form=plain
if [ "${1:-}" = --freedos ]; then
    form=freedos
    shift
fi
com=${1:?$usage}
out=${2:?$usage}
root=${3:-$(cd "$(dirname "$0")/.." && pwd)}
site=${TINVEX_SITE:-}
if [[ $site =~ [^[:graph:]] ]]; then
    echo "package-dos: TINVEX_SITE must be one address without blanks or control characters" >&2
    exit 1
fi

if [ ! -s "$com" ]; then
    echo "package-dos: $com is missing; the DOS program is built with 'make dos'" >&2
    exit 1
fi
if ! command -v zip >/dev/null; then
    echo "package-dos: zip is not installed (Debian package zip)" >&2
    exit 1
fi
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
epoch=${epoch:-315532800} # 1980-01-01, the first time a zip can hold
if ! [[ $epoch =~ ^[0-9]+$ ]]; then
    echo "package-dos: SOURCE_DATE_EPOCH must be a number of seconds, not [$epoch]" >&2
    exit 1
fi
version=$(sed -n 's/^project(tinvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
    echo "package-dos: no version in $root/CMakeLists.txt" >&2
    exit 1
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/tinvex-dos.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# DOS text: CR LF on every line, the last one included.
dos_text() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

# pack FOLDER ZIP ENTRY...: the entries, in the order given, dated epoch.
pack() {
    local folder=$1 zipfile=$2
    shift 2
    (cd "$folder" && TZ=UTC touch -d "@$epoch" "$@" && TZ=UTC zip -q -X -D "$zipfile" "$@")
}

if [ "$form" = plain ]; then
    cp "$com" "$stage/TINVEX.COM"
    cp "$root/examples/sunset.pcx" "$stage/SUNSET.PCX"
    dos_text "$root/doc/dos/README.TXT" "$stage/README.TXT"
    chmod 0644 "$stage"/*
    pack "$stage" "$stage/package.zip" TINVEX.COM README.TXT SUNSET.PCX
else
    tree=$stage/package
    mkdir -p "$tree/APPINFO" "$tree/BIN" "$tree/DOC/TINVEX"
    cp "$com" "$tree/BIN/TINVEX.COM"
    cp "$root/examples/sunset.pcx" "$tree/DOC/TINVEX/SUNSET.PCX"
    dos_text "$root/doc/dos/README.TXT" "$tree/DOC/TINVEX/README.TXT"
    dos_text "$root/LICENSE" "$tree/DOC/TINVEX/LICENSE"
    # The field names and their order are those of FreeDOS's own packages.
    {
        echo "Begin3"
        echo "Title:          TINVEX"
        echo "Version:        $version"
        echo "Entered-date:   $(date -u -d "@$epoch" +%Y-%m-%d)"
        echo "Description:    Palette files with only the colours a 256-colour PCX image uses"
        echo "Summary:        Writes a NeoPaint palette file (.PAL) listing the palette"
        echo "                entries that the pixels of a 256-colour PCX image use."
        echo "Keywords:       pcx, palette, neopaint, graphics"
        echo "Author:         The TINVEX developers"
        echo "Maintained-by:  The TINVEX developers"
        [ -z "$site" ] || echo "Primary-site:   $site"
        echo "Platforms:      DOS (386 or later, DOS 3.0 or later), FreeDOS, DOSBox"
        echo "Copying-policy: MIT License"
        echo "End"
    } | sed 's/$/\r/' >"$tree/APPINFO/TINVEX.LSM"
    entries=(APPINFO/TINVEX.LSM BIN/TINVEX.COM DOC/TINVEX/README.TXT DOC/TINVEX/LICENSE DOC/TINVEX/SUNSET.PCX)
    # The sources, as tracked, from the working tree; only a checkout has a list.
    if files=$(git -C "$root" ls-files 2>/dev/null) && [ -n "$files" ]; then
        sources=$stage/sources
        mkdir -p "$sources" "$tree/SOURCE/TINVEX"
        listed=()
        while IFS= read -r file; do
            [ -f "$root/$file" ] || continue # deleted, not yet committed
            mkdir -p "$sources/$(dirname "$file")"
            cp "$root/$file" "$sources/$file"
            if [ -x "$root/$file" ]; then chmod 0755 "$sources/$file"; else chmod 0644 "$sources/$file"; fi
            listed+=("$file")
        done < <(LC_ALL=C sort <<<"$files")
        pack "$sources" "$tree/SOURCE/TINVEX/SOURCES.ZIP" "${listed[@]}"
        printf '%s\n' "The sources of TINVEX under their own long names: cut to 8.3, many would" \
            "take the same name, and they are built on Linux (Debian's g++ and make)." \
            "Unpack on a system with long file names; see DOC\\TINVEX\\README.TXT." |
            zip -q -z "$tree/SOURCE/TINVEX/SOURCES.ZIP"
        entries+=(SOURCE/TINVEX/SOURCES.ZIP)
    else
        echo "package-dos: $root is no git checkout: the package goes without SOURCE/" >&2
    fi
    for entry in "${entries[@]}"; do chmod 0644 "$tree/$entry"; done
    pack "$tree" "$stage/package.zip" "${entries[@]}"
fi
# Copied beside the target and renamed, so a failed run leaves no broken zip.
mkdir -p "$(dirname "$out")"
cp "$stage/package.zip" "$out.part"
mv -f "$out.part" "$out"
echo "package-dos: $out"
