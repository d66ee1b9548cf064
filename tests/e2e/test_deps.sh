#!/usr/bin/env bash
# scripts/test-deps.sh against a stand-in apt-get (first on PATH, recording
# its arguments) and stand-ins for the commands it probes, on systems with
# fuse3 (no old fusermount), with fuse, with neither: it asks for fusefat
# alone (never fuse, which apt would trade fuse3 and sshfs for), always
# with --no-remove and waiting for dpkg's lock, says what it installs
# before apt-get runs and lets apt's own list show; without --install it
# only names what is missing; a refusal by apt (a package to remove) is a
# failure, never a success.
source "$(dirname "$0")/preamble.bash"
script=$root/scripts/test-deps.sh
bash_path=$(command -v bash)
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}
pass() { echo "ok   $*"; }

# The commands the script probes, each name of a "one of these" probe too.
probed=$(sed -n '/^probes=(/,/^)/p' "$script" | tr ' ' '\n' | tr -d "'" | grep -E '^[A-Za-z0-9]' |
    cut -d: -f1 | tr '|' '\n' | grep -vE '^(fusefat|fusermount|fusermount3)$' | sort -u)
[ "$(wc -l <<<"$probed")" -ge 20 ] || fail "found only [$probed] among the probes"

# system NAME COMMANDS...: a folder of stand-ins for every probed command
# but those of FUSE, of which only COMMANDS are there; and apt-get and sudo,
# which record their arguments. APT_STATUS makes apt-get's install fail.
system() {
    local dir=$scratch/$1
    shift
    mkdir -p "$dir/bin"
    for command in $probed "$@"; do
        printf '#!/bin/sh\nexit 0\n' > "$dir/bin/$command"
    done
    ln -s "$(command -v id)" "$dir/bin/id"
    cat > "$dir/bin/apt-get" <<EOF
#!$bash_path
echo "\$*" >> "$dir/apt-get.log"
if [ "\$1" = install ]; then
    echo "The following NEW packages will be installed:"
    echo "  \${*: -1} (stand-in)"
    exit \${APT_STATUS:-0}
fi
EOF
    printf '#!%s\n[ "$1" = -n ] && shift\n"$@"\n' "$bash_path" > "$dir/bin/sudo"
    chmod +x "$dir/bin/"*
}

# run NAME ARGS...: the script with only the stand-ins on PATH; its output
# in NAME/out, its status in NAME/status.
run() {
    local dir=$scratch/$1
    shift
    rm -f "$dir/apt-get.log"
    PATH=$dir/bin "$bash_path" "$script" "$@" > "$dir/out" 2>&1
    echo $? > "$dir/status"
}

# The packages of the install line apt-get got.
installed() { grep '^install ' "$scratch/$1/apt-get.log" 2>/dev/null | tr ' ' '\n' | grep -v '^-' | tail -n +2; }

# fuse3 alone: fusermount3 there, fusefat and the old fusermount missing.
system fuse3 fusermount3
run fuse3 --install
packages=$(installed fuse3)
[ "$(cat "$scratch/fuse3/status")" = 0 ] && pass "fuse3: installed" ||
    fail "fuse3: status $(cat "$scratch/fuse3/status"): $(cat "$scratch/fuse3/out")"
grep -qx fusefat <<<"$packages" && pass "fuse3: asks for fusefat" || fail "fuse3: asks for [$packages]"
grep -qxE 'fuse3?' <<<"$packages" && fail "fuse3: asks for fuse or fuse3 itself: [$packages]" ||
    pass "fuse3: never for fuse, nor fuse3"
grep -q '^install .*--no-remove' "$scratch/fuse3/apt-get.log" && pass "fuse3: apt-get install --no-remove" ||
    fail "fuse3: apt-get got [$(cat "$scratch/fuse3/apt-get.log")]"
# dpkg's lock held by the system's own updates is waited for, not a failure.
[ "$(grep -c 'Lock::Timeout=' "$scratch/fuse3/apt-get.log")" = 2 ] &&
    pass "fuse3: apt-get update and install wait for dpkg's lock" ||
    fail "fuse3: apt-get got [$(cat "$scratch/fuse3/apt-get.log")]"
# What it installs is said first, and apt's list is not hidden.
said=$(grep -n 'installs these Debian packages now: .*fusefat' "$scratch/fuse3/out" | cut -d: -f1)
listed=$(grep -n 'The following NEW packages will be installed' "$scratch/fuse3/out" | cut -d: -f1)
[ -n "$said" ] && [ -n "$listed" ] && [ "$said" -lt "$listed" ] &&
    pass "fuse3: names the packages, then apt's list shows" ||
    fail "fuse3: the output was: $(cat "$scratch/fuse3/out")"

# fuse3 with fusefat: nothing to do, apt-get never runs.
system fuse3-fusefat fusermount3 fusefat
run fuse3-fusefat --install
[ "$(cat "$scratch/fuse3-fusefat/status")" = 0 ] && [ ! -e "$scratch/fuse3-fusefat/apt-get.log" ] &&
    pass "fuse3 and fusefat: nothing installed" ||
    fail "fuse3 and fusefat: apt-get got [$(cat "$scratch/fuse3-fusefat/apt-get.log" 2>/dev/null)]"

# The old fuse, and no FUSE at all: fusefat, which brings one, once.
for case in fuse:fusermount none:; do
    name=${case%%:*}
    system "$name" ${case#*:}
    run "$name" --install
    packages=$(installed "$name")
    [ "$(grep -cx fusefat <<<"$packages")" = 1 ] && ! grep -qxE 'fuse3?' <<<"$packages" &&
        pass "$name: fusefat alone for FUSE" || fail "$name: asks for [$packages]"
done

# Without --install: the missing packages named, status 1, nothing run.
run fuse3
[ "$(cat "$scratch/fuse3/status")" = 1 ] && [ ! -e "$scratch/fuse3/apt-get.log" ] &&
    grep -q 'needs these Debian packages: .*fusefat' "$scratch/fuse3/out" &&
    pass "check only: names fusefat, installs nothing" ||
    fail "check only: status $(cat "$scratch/fuse3/status"), output $(cat "$scratch/fuse3/out")"

# apt-get refuses (it would have to remove a package): a failure that says so.
APT_STATUS=100 run fuse3 --install
[ "$(cat "$scratch/fuse3/status")" = 1 ] && grep -q 'nothing was removed' "$scratch/fuse3/out" &&
    pass "apt refusing: status 1, and it says nothing was removed" ||
    fail "apt refusing: status $(cat "$scratch/fuse3/status"), output $(cat "$scratch/fuse3/out")"

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
