#!/usr/bin/env bash
# The FreeDOS package as a user installs it: `make package-dos`'s
# freedos/tinvex.zip unpacked onto drive C (APPINFO, BIN, DOC and SOURCE at
# its root, as FreeDOS's package tools lay them out), then BIN\TINVEX.COM run
# in DOSBox twice in the sample's folder DOC\TINVEX: by its path, and
# through PATH. Each run writes the palette file the host build writes,
# prints nothing and ends with status 0.
source "$(dirname "$0")/lib/preamble.bash"

# The package from the .COM just built (make dos finds it up to date).
build=$scratch/build
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$root" package-dos BUILD="$build" \
    >"$scratch/package.log" 2>&1; then
    cat "$scratch/package.log" >&2
    fail "make package-dos failed"
fi
[ -s "$build/tinvex-dos.zip" ] || fail "make package-dos made no plain zip"
package=$build/freedos/tinvex.zip
[ -s "$package" ] || fail "make package-dos made no $package"
dir=$scratch/c
mkdir -p "$dir"
unzip -q "$package" -d "$dir" || fail "the package does not unpack"
cmp -s "$dir/BIN/TINVEX.COM" "$TINVEX_COM" || fail "BIN/TINVEX.COM is not the program built"

host=$scratch/host
mkdir -p "$host" && cp "$root/examples/sunset.pcx" "$host/"
(cd "$host" && "$bin" sunset </dev/null >/dev/null 2>&1) && [ -s "$host/SUNSET.PAL" ] ||
    fail "the host build wrote no palette file for the sample"

{
    printf 'cd \\DOC\\TINVEX\r\n\\BIN\\TINVEX.COM SUNSET > \\PATHRUN.OUT\r\n'
    errorlevel_lines '\PATHRUN.EL'
    printf 'ren SUNSET.PAL FIRST.PAL\r\n'
    printf 'set PATH=C:\\BIN;Z:\\\r\nTINVEX SUNSET > \\PATHSET.OUT\r\n'
    errorlevel_lines '\PATHSET.EL'
    printf 'cd \\\r\necho next > DONE.MRK\r\nexit\r\n'
} >"$dir/RUN.BAT"
xvfb_start
dos_start "$dir" svga_s3
wait_for_file "$dir/DOC/TINVEX/SUNSET.PAL" 60 || fail "the run by its path wrote no palette file"
sleep 0.3
key_until "$dir/DOC/TINVEX/FIRST.PAL" || fail "the run by its path did not end on a key"
wait_for_file "$dir/DOC/TINVEX/SUNSET.PAL" 60 || fail "the run through PATH wrote no palette file"
sleep 0.3
key_until "$dir/DONE.MRK" || fail "the run through PATH did not end on a key"
dos_wait_end 20 || echo "note: the emulator had to be stopped"

# run | its palette file | its output and status files
for entry in "\\BIN\\TINVEX.COM SUNSET|FIRST.PAL|PATHRUN" "TINVEX SUNSET through PATH|SUNSET.PAL|PATHSET"; do
    IFS='|' read -r what pal out <<<"$entry"
    problems=()
    cmp -s "$dir/DOC/TINVEX/$pal" "$host/SUNSET.PAL" || problems+=("the palette file is not the host build's")
    [ -f "$dir/$out.OUT" ] && [ ! -s "$dir/$out.OUT" ] ||
        problems+=("printed [$(tr '\r\n' '~|' <"$dir/$out.OUT" 2>/dev/null)]")
    status=$(status_of "$dir/$out.EL")
    [ "$status" = 0 ] || problems+=("status $status")
    if [ ${#problems[@]} -gt 0 ]; then
        bad "$what: ${problems[*]}"
    else
        echo "ok   $what"
    fi
done
[ "$failures" -eq 0 ] || fail "$failures run(s) of the installed package wrong"
echo "the FreeDOS package unpacks and its BIN\\TINVEX.COM runs on the sample"
