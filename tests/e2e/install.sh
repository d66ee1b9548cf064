#!/usr/bin/env bash
# Installing as a user would: `make install` and `make uninstall` with
# PREFIX and DESTDIR, `cmake --install`, the Debian package, the DOS zip and
# the FreeDOS package. Builds its own copy of the program in the scratch
# folder, the way `make build` does.
source "$(dirname "$0")/preamble.bash"
build="$scratch/build"
fixture="$root/tests/fixtures/pnmsun33.pcx"
expected="$root/tests/fixtures/pnmsun33.expected"
[ -x "$bin" ] || { echo "FAIL no program at $bin"; exit 1; }


# tree WHAT DIR EXPECTED...: DIR holds exactly these files (no others).
tree() {
    local what=$1 dir=$2
    shift 2
    local have want
    have=$(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
    if [ "$have" = "$want" ]; then ok "$what"; else bad "$what: files are [$have], want [$want]"; fi
}

# works WHAT PROGRAM: the program refuses no argument, with its one line of
# hint, and writes a right palette file in a silent batch run.
works() {
    local what=$1 program=$2 run="$scratch/run-$RANDOM"
    mkdir -p "$run" && cp "$fixture" "$run/rose.pcx"
    local out status
    out=$(cd "$run" && "$program" </dev/null 2>"$run/hint")
    status=$?
    if [ $status != 1 ] || [ "$out" != "You must specify a filename : TINVEX example.pcx" ] ||
        [ "$(wc -l <"$run/hint")" != 1 ]; then
        bad "$what: no argument gave status $status, [$out] and the hint [$(cat "$run/hint")]"
    fi
    out=$(cd "$run" && "$program" rose </dev/null 2>&1)
    status=$?
    if [ $status != 0 ] || [ -n "$out" ] || ! cmp -s "$run/ROSE.PAL" "$expected"; then
        bad "$what: a batch run gave status $status, output [$out], palette file $(ls "$run")"
    else
        ok "$what"
    fi
}

# manual WHAT PAGE: the installed page is the source page, compressed, and
# man finds it under its manual folder.
manual() {
    local what=$1 page=$2 mandir
    mandir=$(dirname "$(dirname "$page")")
    if ! gzip -t "$page" 2>/dev/null || ! zcat "$page" | cmp -s - "$root/doc/tinvex.1"; then
        bad "$what: $page is not doc/tinvex.1 compressed"
    elif ! MANPATH="$mandir" man -w tinvex 2>/dev/null | grep -qx "$page"; then
        bad "$what: man -w tinvex with MANPATH=$mandir gives [$(MANPATH="$mandir" man -w tinvex 2>&1)]"
    elif ! MANPATH="$mandir" MANWIDTH=80 man tinvex 2>/dev/null | grep -q "^NAME"; then
        bad "$what: man tinvex does not show the page"
    else
        ok "$what"
    fi
}

# make install with a prefix and a staging folder; the make that runs the
# tests passes its own flags in the environment, which are not for this one.
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$root" install BUILD="$build" PREFIX=/opt/tinvex DESTDIR="$scratch/stage" >"$scratch/make.log" 2>&1; then
    bad "make install failed: $(tail -5 "$scratch/make.log")"
    exit 1
fi
tree "make install puts the program, the manual page and the licence under DESTDIR/PREFIX" "$scratch/stage" \
    opt/tinvex/bin/tinvex opt/tinvex/share/man/man1/tinvex.1.gz \
    opt/tinvex/share/doc/tinvex/copyright opt/tinvex/share/doc/tinvex/changelog.gz
[ -x "$scratch/stage/opt/tinvex/bin/tinvex" ] || bad "the installed program is not executable"
# stripped: no symbol table and no debugging sections, as in the package
sections=$(readelf -SW "$scratch/stage/opt/tinvex/bin/tinvex" | grep -oE '\.(symtab|debug_[a-z]+)' | sort -u | tr '\n' ' ')
[ -z "$sections" ] && ok "make install installs a stripped program" || bad "the installed program keeps $sections"
works "the program installed by make install runs" "$scratch/stage/opt/tinvex/bin/tinvex"
manual "the manual page installed by make install" "$scratch/stage/opt/tinvex/share/man/man1/tinvex.1.gz"

# PREFIX alone defaults to /usr/local.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$root" install BUILD="$build" DESTDIR="$scratch/default" >"$scratch/make.log" 2>&1 ||
    bad "make install without PREFIX failed: $(tail -5 "$scratch/make.log")"
tree "make install defaults to /usr/local" "$scratch/default" \
    usr/local/bin/tinvex usr/local/share/man/man1/tinvex.1.gz \
    usr/local/share/doc/tinvex/copyright usr/local/share/doc/tinvex/changelog.gz

# make uninstall with the same PREFIX and DESTDIR removes those four files
# and the package's doc folder, and nothing else; a second one has nothing
# to do.
echo keep >"$scratch/stage/opt/tinvex/bin/other"
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$root" uninstall BUILD="$build" PREFIX=/opt/tinvex DESTDIR="$scratch/stage" >"$scratch/make.log" 2>&1; then
    bad "make uninstall failed: $(tail -5 "$scratch/make.log")"
else
    tree "make uninstall removes what make install put under DESTDIR/PREFIX, and nothing else" "$scratch/stage" opt/tinvex/bin/other
    [ ! -e "$scratch/stage/opt/tinvex/share/doc/tinvex" ] && ok "make uninstall removes the package's doc folder" ||
        bad "make uninstall leaves $(find "$scratch/stage/opt/tinvex/share/doc/tinvex")"
    grep -qx "removed $scratch/stage/opt/tinvex/bin/tinvex" "$scratch/make.log" && ok "make uninstall names what it removes" ||
        bad "make uninstall said [$(cat "$scratch/make.log")]"
fi
tree "make uninstall leaves another DESTDIR alone" "$scratch/default" \
    usr/local/bin/tinvex usr/local/share/man/man1/tinvex.1.gz \
    usr/local/share/doc/tinvex/copyright usr/local/share/doc/tinvex/changelog.gz
if env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$root" uninstall BUILD="$build" PREFIX=/opt/tinvex DESTDIR="$scratch/stage" >"$scratch/make.log" 2>&1 &&
    ! grep -q removed "$scratch/make.log"; then
    ok "a second make uninstall has nothing to remove and succeeds"
else
    bad "a second make uninstall: [$(cat "$scratch/make.log")]"
fi

# cmake --install does the same.
DESTDIR="$scratch/cmake" cmake --install "$build" --prefix /usr >"$scratch/cmake.log" 2>&1 ||
    bad "cmake --install failed: $(tail -5 "$scratch/cmake.log")"
tree "cmake --install honours DESTDIR and --prefix" "$scratch/cmake" usr/bin/tinvex usr/share/man/man1/tinvex.1.gz \
    usr/share/doc/tinvex/copyright usr/share/doc/tinvex/changelog.gz
works "the program installed by cmake --install runs" "$scratch/cmake/usr/bin/tinvex"

# The Debian package, as make package builds it.
version=$(sed -n 's/^project(tinvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
if ! (cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1); then
    bad "cpack failed: $(tail -5 "$scratch/cpack.log")"
else
    debs=("$build"/tinvex_*.deb)
    deb="$build/tinvex_${version}_${arch}.deb"
    if [ "${#debs[@]}" != 1 ] || [ "${debs[0]}" != "$deb" ]; then
        bad "the package is [${debs[*]}], want $deb"
    else
        ok "the package is named tinvex_<version>_<arch>.deb"
        listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
        for want in ./usr/bin/tinvex ./usr/share/man/man1/tinvex.1.gz \
            ./usr/share/doc/tinvex/copyright ./usr/share/doc/tinvex/changelog.gz; do
            grep -qx "$want" <<<"$listing" && ok "the package holds $want" || bad "the package lacks $want: $listing"
        done
        for field in "Package=tinvex" "Section=utils" "Architecture=$arch" "Version=$version"; do
            have=$(dpkg-deb -f "$deb" "${field%%=*}")
            [ "$have" = "${field#*=}" ] && ok "control field $field" || bad "control field ${field%%=*} is [$have]"
        done
        depends=$(dpkg-deb -f "$deb" Depends)
        grep -q 'libc6 (>=' <<<"$depends" && ok "dependencies from the binary" || bad "Depends is [$depends]"
        grep -q . <<<"$(dpkg-deb -f "$deb" Maintainer)" || bad "no Maintainer field"
        # lintian: no errors and no warnings (notes of its info level may stay)
        lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
        problems=$(grep -E '^[EW]: ' "$scratch/lintian.log")
        [ -z "$problems" ] && ok "lintian finds no errors or warnings in the package" || bad "lintian: $problems"
        dpkg-deb -x "$deb" "$scratch/deb"
        cmp -s "$scratch/deb/usr/share/doc/tinvex/copyright" "$root/doc/debian/copyright" ||
            bad "the package's copyright file is not doc/debian/copyright"
        grep -q 'MIT License' "$root/LICENSE" || bad "the repository has no MIT licence"
        zcat "$scratch/deb/usr/share/doc/tinvex/changelog.gz" | head -1 | grep -q "^tinvex ($version) " ||
            bad "the changelog does not begin with version $version"
        works "the program from the package runs" "$scratch/deb/usr/bin/tinvex"
        manual "the manual page from the package" "$scratch/deb/usr/share/man/man1/tinvex.1.gz"
    fi
fi

# The DOS zip: refused without the .COM, then built around one.
zipper="$root/scripts/package-dos.sh"
if out=$(bash "$zipper" "$scratch/none/TINVEX.COM" "$scratch/dos.zip" "$root" 2>&1); then
    bad "the DOS zip was made without a .COM"
elif ! grep -q "make dos" <<<"$out" || [ "$(wc -l <<<"$out")" != 1 ] || [ -e "$scratch/dos.zip" ]; then
    bad "without a .COM: [$out], zip left: $(ls "$scratch"/dos.zip 2>/dev/null)"
else
    ok "without a .COM the DOS zip stops with one line naming make dos"
fi
mkdir -p "$scratch/dos"
# Real-mode bytes of a minimal program: mov ax,4C00h; int 21h.
printf '\xb8\x00\x4c\xcd\x21' >"$scratch/dos/PROGRAM.COM"
if ! bash "$zipper" "$scratch/dos/PROGRAM.COM" "$scratch/out/tinvex-dos.zip" "$root" >/dev/null 2>"$scratch/zip.log"; then
    bad "the DOS zip failed: $(cat "$scratch/zip.log")"
else
    names=$(unzip -Z1 "$scratch/out/tinvex-dos.zip" | LC_ALL=C sort | tr '\n' ' ')
    [ "$names" = "README.TXT SUNSET.PCX TINVEX.COM " ] && ok "the DOS zip holds 8.3 names only" || bad "the DOS zip holds [$names]"
    unzip -p "$scratch/out/tinvex-dos.zip" TINVEX.COM | cmp -s - "$scratch/dos/PROGRAM.COM" || bad "TINVEX.COM is not the program given"
    unzip -p "$scratch/out/tinvex-dos.zip" SUNSET.PCX | cmp -s - "$root/examples/sunset.pcx" || bad "SUNSET.PCX is not the sample"
    unzip -p "$scratch/out/tinvex-dos.zip" README.TXT >"$scratch/README.TXT"
    lines=$(wc -l <"$scratch/README.TXT")
    crlf=$(grep -c $'\r$' "$scratch/README.TXT")
    if [ "$lines" -lt 5 ] || [ "$lines" != "$crlf" ] || [ "$(tail -c 2 "$scratch/README.TXT" | od -An -c | tr -d ' ')" != '\r\n' ]; then
        bad "README.TXT: $lines lines, $crlf with CR LF"
    elif LC_ALL=C grep -q $'[^\r -~]' "$scratch/README.TXT"; then
        bad "README.TXT has bytes outside printable ASCII"
    elif ! awk 'length > 80 { exit 1 }' "$scratch/README.TXT"; then
        bad "README.TXT has lines wider than a DOS screen"
    else
        ok "README.TXT is plain ASCII with DOS line ends, fit for an 80-column screen"
    fi
    for message in "ERROR: File not found [" "ERROR: Cannot read [" "ERROR: Cannot write [" \
        "ERROR: TINVEX needs a 386 or later." "ERROR: TINVEX needs DOS 3.0 or later."; do
        grep -qF "$message" "$scratch/README.TXT" || bad "README.TXT does not list $message"
    done
fi

# crlf_text FILE: every line ends in CR LF, the last one included.
crlf_text() {
    [ -s "$1" ] && [ "$(wc -l <"$1")" = "$(grep -c $'\r$' "$1")" ] &&
        [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ]
}

# The FreeDOS package: refused without the .COM, then built around one.
if out=$(bash "$zipper" --freedos "$scratch/none/TINVEX.COM" "$scratch/fd-none.zip" "$root" 2>&1) ||
    ! grep -q "make dos" <<<"$out" || [ -e "$scratch/fd-none.zip" ]; then
    bad "the FreeDOS package without a .COM: [$out], zip left: $(ls "$scratch"/fd-none.zip 2>/dev/null)"
else
    ok "without a .COM the FreeDOS package stops naming make dos"
fi
package=$scratch/freedos/tinvex.zip
if ! SOURCE_DATE_EPOCH=1700000000 bash "$zipper" --freedos "$scratch/dos/PROGRAM.COM" "$package" "$root" \
    >/dev/null 2>"$scratch/fd.log"; then
    bad "the FreeDOS package failed: $(cat "$scratch/fd.log")"
else
    fd=$scratch/fd
    mkdir -p "$fd" && unzip -q "$package" -d "$fd"
    tree "the FreeDOS package holds APPINFO, BIN, DOC and SOURCE" "$fd" APPINFO/TINVEX.LSM \
        BIN/TINVEX.COM DOC/TINVEX/README.TXT DOC/TINVEX/LICENSE DOC/TINVEX/SUNSET.PCX SOURCE/TINVEX/SOURCES.ZIP
    long=$(unzip -Z1 "$package" | tr '/' '\n' | grep -v -E '^[A-Z0-9_$-]{1,8}([.][A-Z0-9_$-]{1,3})?$')
    [ -z "$long" ] && ok "its paths are 8.3 names in capitals" || bad "names that are not 8.3: $long"
    cmp -s "$fd/BIN/TINVEX.COM" "$scratch/dos/PROGRAM.COM" || bad "BIN/TINVEX.COM is not the program given"
    cmp -s "$fd/DOC/TINVEX/SUNSET.PCX" "$root/examples/sunset.pcx" || bad "DOC/TINVEX/SUNSET.PCX is not the sample"
    cmp -s "$fd/DOC/TINVEX/README.TXT" "$scratch/README.TXT" || bad "DOC/TINVEX/README.TXT is not the plain zip's"
    if crlf_text "$fd/DOC/TINVEX/LICENSE" && tr -d '\r' <"$fd/DOC/TINVEX/LICENSE" | cmp -s - "$root/LICENSE"; then
        ok "DOC/TINVEX/LICENSE is the licence with DOS line ends"
    else
        bad "DOC/TINVEX/LICENSE is not LICENSE with CR LF"
    fi
    lsm=$fd/APPINFO/TINVEX.LSM
    crlf_text "$lsm" && ok "the LSM file has DOS line ends" || bad "the LSM file is not CR LF throughout"
    [ "$(head -1 "$lsm")" = $'Begin3\r' ] && [ "$(tail -1 "$lsm")" = $'End\r' ] ||
        bad "the LSM file does not run from Begin3 to End"
    # field | what its value must match (a regular expression)
    fields=(
        "Title|^TINVEX$"
        "Version|^$version$"
        "Entered-date|^2023-11-14$"
        "Description|PCX"
        "Author|[A-Za-z]"
        "Platforms|DOS"
        "Copying-policy|MIT"
    )
    for entry in "${fields[@]}"; do
        field=${entry%%|*} pattern=${entry#*|}
        value=$(tr -d '\r' <"$lsm" | sed -n "s/^$field: *//p")
        grep -qE "$pattern" <<<"$value" && ok "LSM $field: $value" || bad "LSM $field is [$value]"
    done
    # No site is invented: the LSM names one only where TINVEX_SITE gives it.
    tr -d '\r' <"$lsm" | grep -q '^Primary-site:' && bad "the LSM names a site no one gave" ||
        ok "without TINVEX_SITE the LSM names no primary site"
    site=$(SOURCE_DATE_EPOCH=1700000000 TINVEX_SITE=https://example.org/tinvex/ bash "$zipper" --freedos \
        "$scratch/dos/PROGRAM.COM" "$scratch/freedos/site.zip" "$root" >/dev/null 2>&1 &&
        unzip -p "$scratch/freedos/site.zip" APPINFO/TINVEX.LSM | tr -d '\r' | sed -n 's/^Primary-site: *//p')
    [ "$site" = https://example.org/tinvex/ ] && ok "TINVEX_SITE is the LSM's primary site" ||
        bad "with TINVEX_SITE the LSM's primary site is [$site]"
    if listed=$(git -C "$root" ls-files 2>/dev/null) && [ -n "$listed" ]; then
        # Read whole first: unzip writes a last line end after the comment,
        # and grep -q gone by then would fail it (SIGPIPE) under pipefail.
        grep -q "long names" <<<"$(unzip -z "$fd/SOURCE/TINVEX/SOURCES.ZIP")" &&
            ok "SOURCES.ZIP says why its names are not 8.3" || bad "SOURCES.ZIP does not say why its names are long"
        have=$(unzip -Z1 "$fd/SOURCE/TINVEX/SOURCES.ZIP" | LC_ALL=C sort)
        want=$(while IFS= read -r f; do [ -f "$root/$f" ] && echo "$f"; done <<<"$listed" | LC_ALL=C sort)
        [ "$have" = "$want" ] && ok "SOURCE/TINVEX/SOURCES.ZIP holds the tracked sources" ||
            bad "SOURCES.ZIP differs from the tracked files: $(diff <(echo "$want") <(echo "$have") | head -5 | tr '\n' ' ')"
    fi
    touch -d '2001-02-03 04:05:06' "$scratch/dos/PROGRAM.COM"
    SOURCE_DATE_EPOCH=1700000000 TZ=Asia/Tokyo bash "$zipper" --freedos "$scratch/dos/PROGRAM.COM" \
        "$scratch/freedos/again.zip" "$root" >/dev/null 2>&1
    cmp -s "$package" "$scratch/freedos/again.zip" &&
        ok "the FreeDOS package is the same whatever the times of its files and the time zone" ||
        bad "the FreeDOS package changes with the time of its files or the time zone"
    dates=$(TZ=UTC unzip -Z -T "$package" | awk '/^-/ { print $(NF - 1) }' | sort -u)
    [ "$dates" = 20231114.221320 ] || bad "the FreeDOS package's entries bear [$dates]"
fi

exit $fail
