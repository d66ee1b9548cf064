#!/usr/bin/env bash
# Reproducible builds: the same sources, copied to two folders of other
# names and depths and built in folders of other names (one inside the
# sources, one outside), give the same program, byte for byte, and, where
# emscripten is installed, the same web page, and the same TINVEX.COM; the
# sizes the README quotes for the page and the .COM hold for them; and the
# DOS zip is the same whatever the times of its files, dated SOURCE_DATE_EPOCH.
source "$(dirname "$0")/preamble.bash"
generator=$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

# quoted WHAT PHRASE BYTES [FILE]: the PHRASE of FILE (README.md unless
# named; a pattern holding one "N KB") gives BYTES within a tenth (a KB
# being 1,000 bytes), so the figure a user reads is true.
quoted() {
    local n file=${4:-README.md}
    n=$(tr -s ' \r\n' '   ' <"$root/$file" | grep -oE "$2" | grep -oE '[0-9]+ KB' | grep -oE '[0-9]+' | head -1)
    if [ -z "$n" ]; then
        bad "$file gives no figure for $1 (\"$2\"; it is $3 bytes)"
    elif [ $(($3 * 10)) -ge $((n * 9000)) ] && [ $(($3 * 10)) -le $((n * 11000)) ]; then
        ok "$file's $n KB for $1 holds: $3 bytes"
    else
        bad "$file says $n KB for $1, the build makes $3 bytes"
    fi
}

build() { # SOURCE BUILD
    mkdir -p "$1" && cp -r "$root/CMakeLists.txt" "$root/LICENSE" "$root/cmake" "$root/src" "$root/doc" \
        "$root/examples" "$1/"
    cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINVEX_TESTS=OFF \
        >"$scratch/cmake.log" 2>&1 && cmake --build "$2" --target tinvex -j 4 >>"$scratch/cmake.log" 2>&1
}
if ! build "$scratch/one/tinvex" "$scratch/one/tinvex/build"; then
    bad "the first build failed: $(tail -5 "$scratch/cmake.log")"
elif ! build "$scratch/two/deeper/sources" "$scratch/elsewhere/out"; then
    bad "the second build failed: $(tail -5 "$scratch/cmake.log")"
else
    a=$scratch/one/tinvex/build/tinvex b=$scratch/elsewhere/out/tinvex
    if cmp -s "$a" "$b"; then
        ok "two builds in other folders give the same program"
    else
        bad "the programs differ in $(cmp -l "$a" "$b" | wc -l) bytes"
    fi
    strings -a "$b" | grep -q "$scratch" && bad "the program names its build folder: $(strings -a "$b" | grep -m1 "$scratch")"
fi

# The page, from the same two copies of the sources. Debian's emscripten
# finds its node modules only through NODE_PATH.
page() { # SOURCE BUILD
    NODE_PATH=/usr/share/nodejs cmake -S "$1" -B "$2" -G "$generator" \
        -DCMAKE_TOOLCHAIN_FILE="${EMSCRIPTEN_ROOT:-/usr/share/emscripten}/cmake/Modules/Platform/Emscripten.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTINVEX_TESTS=OFF >"$scratch/page.log" 2>&1 &&
        NODE_PATH=/usr/share/nodejs cmake --build "$2" -j 4 >>"$scratch/page.log" 2>&1
}
if ! command -v emcc >/dev/null 2>&1; then
    echo "skip the web page: emscripten (emcc) is not installed"
elif ! page "$scratch/one/tinvex" "$scratch/one/tinvex/page"; then
    bad "the first page build failed: $(tail -5 "$scratch/page.log")"
elif ! page "$scratch/two/deeper/sources" "$scratch/elsewhere/page"; then
    bad "the second page build failed: $(tail -5 "$scratch/page.log")"
else
    a=$scratch/one/tinvex/page/tinvex.html b=$scratch/elsewhere/page/tinvex.html
    if [ ! -s "$a" ]; then
        bad "the page build made no tinvex.html"
    elif cmp -s "$a" "$b"; then
        ok "two builds in other folders give the same web page ($(stat -c %s "$b") bytes)"
    else
        bad "the pages differ in $(cmp -l "$a" "$b" | wc -l) bytes"
    fi
    [ -s "$b" ] && quoted "the page" 'tinvex[.]html is about [0-9]+ KB' "$(stat -c %s "$b")"
    grep -aq -e "$scratch" "$b" && bad "the page names its build folder: $(grep -ao -m1 -e "$scratch[^\"' ]*" "$b" | head -1)"
fi

# TINVEX.COM, from the same two copies; the make that runs the tests passes
# its own flags in the environment, which are not for this one.
com() { # SOURCE BUILD
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$1" -f src/platform/dos/dos.mk BUILD="$2" >"$scratch/dos.log" 2>&1
}
if ! com "$scratch/one/tinvex" "$scratch/one/tinvex/build-dos"; then
    bad "the first DOS build failed: $(tail -5 "$scratch/dos.log")"
elif ! com "$scratch/two/deeper/sources" "$scratch/elsewhere/dos"; then
    bad "the second DOS build failed: $(tail -5 "$scratch/dos.log")"
else
    a=$scratch/one/tinvex/build-dos/dos/TINVEX.COM b=$scratch/elsewhere/dos/dos/TINVEX.COM
    if [ ! -s "$a" ]; then
        bad "the DOS build made no TINVEX.COM"
    elif cmp -s "$a" "$b"; then
        ok "two DOS builds in other folders give the same TINVEX.COM"
        quoted TINVEX.COM 'TINVEX[.]COM is about [0-9]+ KB' "$(stat -c %s "$b")"
        # The memory it asks of DOS: up to the end of its BSS and 4 KB of
        # stack, as the start-up code checks, from the link's map.
        bss_end=$(awk '$2 == "__bss_end" { print $1; exit }' "${b%.COM}.map")
        if [ -z "$bss_end" ]; then
            bad "no __bss_end in ${b%.COM}.map"
        else
            memory=$((bss_end + 0x1000))
            quoted "the DOS program's memory" 'about [0-9]+ KB of free memory' $memory
            quoted "the DOS program's memory" 'about [0-9]+ KB of free memory' $memory doc/dos/README.TXT
            quoted "the DOS program's memory" 'less than ~[0-9]+ KB free' $memory doc/dos/README.TXT
        fi
    else
        bad "the two TINVEX.COM differ in $(cmp -l "$a" "$b" | wc -l) bytes"
    fi
fi

# The DOS zip, around a minimal program.
mkdir -p "$scratch/dos"
printf '\xb8\x00\x4c\xcd\x21' >"$scratch/dos/TINVEX.COM"
zipper=$root/scripts/package-dos.sh
SOURCE_DATE_EPOCH=1700000000 bash "$zipper" "$scratch/dos/TINVEX.COM" "$scratch/a.zip" "$root" >/dev/null
touch -d '2001-02-03 04:05:06' "$scratch/dos/TINVEX.COM"
SOURCE_DATE_EPOCH=1700000000 TZ=Asia/Tokyo bash "$zipper" "$scratch/dos/TINVEX.COM" "$scratch/b.zip" "$root" >/dev/null
if ! cmp -s "$scratch/a.zip" "$scratch/b.zip"; then
    bad "the DOS zip changes with the time of its files or the time zone"
else
    ok "the DOS zip is the same whatever the times of its files and the time zone"
fi
dates=$(TZ=UTC unzip -Z -T "$scratch/a.zip" 2>/dev/null | awk '/^-/ { print $(NF - 1) }' | sort -u)
[ "$dates" = 20231114.221320 ] && ok "its entries bear SOURCE_DATE_EPOCH" || bad "its entries bear [$dates]"
out=$(SOURCE_DATE_EPOCH=yesterday bash "$zipper" "$scratch/dos/TINVEX.COM" "$scratch/c.zip" "$root" 2>&1)
[ $? != 0 ] && [ ! -e "$scratch/c.zip" ] && ok "a SOURCE_DATE_EPOCH that is no number is refused" ||
    bad "SOURCE_DATE_EPOCH=yesterday gave [$out]"
exit $fail
