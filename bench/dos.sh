#!/usr/bin/env bash
# make bench-dos: TINVEX.COM in DOSBox on generated images (SIZE x SIZE, and
# a pair of strips 200 and 201 pixels wide and 10 x SIZE tall), at a fixed
# cycles=3000 (DOSBox's default speed for real-mode programs, 3000 emulated
# instructions a millisecond) and at cycles=max, each beside READONLY.COM,
# which only reads the same file through the same 8 KB DOS reads (the floor).
#   bash bench/dos.sh BUILD        (BUILD/tinvex must exist: make build)
# BENCH_DOS_SIZE (default 2000) is the images' width and height,
# BENCH_DOS_ROUNDS (default 3) the runs of each program per image and speed,
# BENCH_DOS_CYCLES (default "3000 max") the speeds.
# BENCH_DOS_SETTLE (default 2) is how many seconds DOSBox sits at its prompt
# before the batch is typed, as a user would type it: at cycles=max DOSBox
# 0.74 starts slower than cycles=3000 and raises its speed only every quarter
# of a second, so a batch given on its command line (BENCH_DOS_SETTLE=0)
# runs its first second at a fraction of the speed, whatever the program.
# A time is that of the files the batch leaves: from a mark written just
# before the program starts to the palette file (or the next mark).
set -euo pipefail
export LC_ALL=C

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)
size=${BENCH_DOS_SIZE:-2000}
rounds=${BENCH_DOS_ROUNDS:-3}
speeds=${BENCH_DOS_CYCLES:-3000 max}
settle=${BENCH_DOS_SETTLE:-2}
work=$build/bench-dos
scratch=$work/scratch
bin=$build/tinvex
mkdir -p "$scratch"
source "$root/tests/dos/lib/dosbox.bash"
[ "$rounds" -ge 1 ] 2>/dev/null || fail "BENCH_DOS_ROUNDS must be a number of 1 or more"
[ "$size" -ge 16 ] 2>/dev/null || fail "BENCH_DOS_SIZE must be a number of 16 or more"
[[ $settle =~ ^[0-9]+([.][0-9]+)?$ ]] || fail "BENCH_DOS_SETTLE must be a number of seconds"

make --no-print-directory -C "$root" -f src/platform/dos/dos.mk BUILD="$work/build" all bench-tools \
    >"$scratch/build.log" 2>&1 || {
    cat "$scratch/build.log" >&2
    fail "the DOS build failed"
}
com=$work/build/dos
echo "TINVEX.COM: $(stat -c %s "$com/TINVEX.COM") bytes"

# The generator of make bench, at this size.
tools=$work/tools
generator=$(command -v ninja >/dev/null && echo Ninja || echo "Unix Makefiles")
cmake -S "$root" -B "$tools" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTINVEX_TESTS=OFF -DTINVEX_BENCH=ON >/dev/null
cmake --build "$tools" --target make_images >/dev/null
dir=$work/c
rm -rf "$dir" && mkdir -p "$dir"
kinds=(random photo flat padded strip oddstrip)
"$tools/bench/make_images" "$dir" "$size" "${kinds[@]}" | sed 's/^/  /'
cp "$com/TINVEX.COM" "$com/READONLY.COM" "$dir/"

# The host build's palette files, to hold the DOS ones against.
mkdir -p "$work/host"
for name in "${kinds[@]}"; do
    cp "$dir/$name.pcx" "$work/host/"
    (cd "$work/host" && "$bin" "$name" </dev/null >/dev/null 2>&1) ||
        fail "the host build failed on $name"
done

# mtime in microseconds
stamp() { stat -c %.6Y "$1" | tr -d .; }

# launch CYCLES COMMAND: one DOSBox from its start, running COMMAND between
# the marks A.MRK and B.MRK; sets begun (microseconds: when the batch was
# typed, or DOSBox's start without settling) and DOSBOX_PID, WID.
launch() {
    printf 'echo a > A.MRK\r\n%s\r\necho b > B.MRK\r\nexit\r\n' "$2" >"$dir/RUN.BAT"
    rm -f "$dir"/*.MRK "$dir"/*.PAL "$dir"/*.OUT
    local batch=(-c "RUN.BAT")
    [ "$settle" = 0 ] || batch=()
    begun=${EPOCHREALTIME/./}
    HOME=$scratch SDL_AUDIODRIVER=dummy timeout 1800 dosbox -conf "$scratch/bench-$1.conf" \
        -c "mount c \"$dir\"" -c "c:" "${batch[@]}" >>"$scratch/dosbox.log" 2>&1 </dev/null &
    DOSBOX_PID=$!
    WID=
    for _ in $(seq 100); do
        WID=$(xdotool search --onlyvisible --name '^DOSBox' 2>/dev/null | head -1 || true)
        [ -n "$WID" ] && break
        sleep 0.1
    done
    [ -n "$WID" ] || fail "DOSBox opened no window"
    [ "$settle" = 0 ] && return
    sleep "$settle"
    xdotool type --window "$WID" --delay 20 RUN.BAT >/dev/null 2>&1
    begun=${EPOCHREALTIME/./}
    xdotool key --window "$WID" Return >/dev/null 2>&1
    wait_for_file "$dir/A.MRK" 20 || fail "DOSBox did not run the typed batch"
}

xvfb_start
results=$work/results.txt
: >"$results"
for cycles in $speeds; do
    dos_conf "$scratch/bench-$cycles.conf" svga_s3
    sed -i "s/^cycles=.*/cycles=$cycles/" "$scratch/bench-$cycles.conf"
done
for ((round = 1; round <= rounds; ++round)); do
    for cycles in $speeds; do
        for name in "${kinds[@]}"; do
            what="$name at cycles=$cycles"
            launch "$cycles" "READONLY.COM $name.pcx"
            wait_for_file "$dir/B.MRK" 600 || fail "$what: READONLY.COM did not end"
            floor="$(($(stamp "$dir/B.MRK") - begun)) $(($(stamp "$dir/B.MRK") - $(stamp "$dir/A.MRK")))"
            dos_wait_end 30 || echo "note: DOSBox had to be stopped"

            launch "$cycles" "TINVEX.COM $name > T.OUT"
            pal=$dir/${name^^}.PAL
            # A run of the old scan at cycles=3000 took minutes.
            wait_for_file "$pal" 900 || fail "$what: no palette file appeared"
            mine="$(($(stamp "$pal") - begun)) $(($(stamp "$pal") - $(stamp "$dir/A.MRK")))"
            cmp -s "$pal" "$work/host/${name^^}.PAL" ||
                fail "$what: the palette file differs from the host build's"
            sleep 0.3
            key_until "$dir/B.MRK" || fail "$what: the run did not end on a key"
            [ -s "$dir/T.OUT" ] && fail "$what: TINVEX.COM printed $(head -c 80 "$dir/T.OUT")"
            dos_wait_end 30 || echo "note: DOSBox had to be stopped"
            echo "$cycles $name $floor $mine" >>"$results"
        done
    done
done

echo
echo "DOSBox $(dosbox --version 2>/dev/null | sed -n 's/^DOSBox version \([^,]*\),.*/\1/p'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(date -u +%F); median of $rounds"
sizes=$(for name in "${kinds[@]}"; do echo "$name $(stat -c %s "$dir/$name.pcx")"; done)
pixels=$(for name in "${kinds[@]}"; do
    w=$size h=$size
    [ "$name" = padded ] && w=$((size - 1))
    [ "$name" = strip ] && w=200 h=$((10 * size))
    [ "$name" = oddstrip ] && w=201 h=$((10 * size))
    echo "$name $((w * h))"
done)
sort -k1,1 -k2,2 "$results" | awk -v settle="$settle" -v sizes="$sizes" -v pixels="$pixels" -v order="${kinds[*]}" -v speeds="$speeds" '
    BEGIN {
        n = split(sizes, s, "[ \n]"); for (i = 1; i < n; i += 2) bytes[s[i]] = s[i + 1]
        n = split(pixels, p, "[ \n]"); for (i = 1; i < n; i += 2) px[p[i]] = p[i + 1]
        split(order, names, " ")
    }
    { key = $1 " " $2; c = ++count[key]; fl[key, c] = $3; fa[key, c] = $4; tv[key, c] = $5; ta[key, c] = $6 }
    function median(a, key,  c, i, j, v, t) {
        c = count[key]
        for (i = 1; i <= c; ++i) v[i] = a[key, i]
        for (i = 1; i <= c; ++i) for (j = i + 1; j <= c; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return (v[int((c + 1) / 2)] + v[int(c / 2) + 1]) / 2 / 1e6
    }
    END {
        if (settle == 0) printf "From DOSBox'"'"'s start (the batch on its command line)"
        else printf "From the batch typed after %s s at DOSBox'"'"'s prompt", settle
        printf " to the end of the reading\nor to the palette file; the program alone: from the batch'"'"'s first mark.\n"
        printf "Instructions per pixel: TINVEX.COM alone at the fixed speed, emulated\n"
        printf "instructions over the image'"'"'s pixels.\n\n"
        printf "%-6s %-8s %6s | %8s %8s %6s | %8s %8s %7s | %6s\n", "cycles", "image", "MB",
            "floor s", "TINVEX s", "ratio", "floor", "TINVEX", "ratio", "instr/"
        printf "%-6s %-8s %6s | %8s %8s %6s | %8s %8s %7s | %6s\n", "", "", "", "", "", "",
            "alone s", "alone s", "alone", "pixel"
        ns = split(speeds, speed, " ")
        for (k = 1; k <= ns; ++k) for (i = 1; names[i] != ""; ++i) {
            key = speed[k] " " names[i]
            if (!(key in count)) continue
            f = median(fl, key); t = median(tv, key); f1 = median(fa, key); t1 = median(ta, key)
            r[key] = t / f; tt[key] = t; ra[key] = t1 / f1; ta[key] = t1; st[key] = f
            ipp = speed[k] == "max" ? "-" : sprintf("%.2f", t1 * speed[k] * 1000 / px[names[i]])
            printf "%-6s %-8s %6.2f | %8.2f %8.2f %5.1fx | %8.3f %8.3f %6.1fx | %6s\n", speed[k], names[i],
                bytes[names[i]] / 1e6, f, t, t / f, f1, t1, t1 / f1, ipp
        }
        printf "\nTargets (the program alone; from %s in brackets)\n", settle == 0 ? "the start of DOSBox" : "the typed batch"
        # A speed that was not run has no verdict.
        k = "3000 random"
        if (k in r) printf "  cycles=3000, random: %.1fx the floor (%.1fx), target at most 25x: %s\n", ra[k], r[k], ra[k] <= 25 ? "met" : "MISSED"
        else print "  cycles=3000, random: not measured"
        k = "3000 flat"
        if (k in r) printf "  cycles=3000, flat: %.2f s (%.2f s, the reader %.2f s), target at most 0.5 s: %s\n", ta[k], tt[k], st[k], ta[k] <= 0.5 ? "met" : "MISSED"
        else print "  cycles=3000, flat: not measured"
        k = "max random"
        if (k in r) printf "  cycles=max, random: %.1fx the floor (%.1fx), target at most 4x: %s\n", ra[k], r[k], ra[k] <= 4 ? "met" : "MISSED"
        else print "  cycles=max, random: not measured"
        # Odd widths (lines padded to an even length) at the speed of even ones.
        a = "3000 strip"; b = "3000 oddstrip"
        if ((a in r) && (b in r)) printf "  cycles=3000, 201 wide against 200 wide: %.2fx (%.2f s against %.2f s), target at most 1.15x: %s\n", ta[b] / ta[a], ta[b], ta[a], ta[b] <= 1.15 * ta[a] ? "met" : "MISSED"
        else print "  cycles=3000, 201 wide against 200 wide: not measured"
        # A faster processor must not make a run slower.
        slower = ""; compared = 0
        for (i = 1; names[i] != ""; ++i) {
            a = "3000 " names[i]; b = "max " names[i]
            if (!(a in count) || !(b in count)) continue
            ++compared
            if (ta[b] > ta[a]) slower = slower " " names[i]
        }
        if (compared) printf "  cycles=max no slower than cycles=3000 for any image: %s\n", slower == "" ? "met" : "MISSED (" substr(slower, 2) ")"
    }'
