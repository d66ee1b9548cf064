#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for a bounded time.
#   bash fuzz/run.sh BUILD_FOLDER     (the target goes to BUILD_FOLDER/fuzz)
# FUZZ_SECONDS sets the time (default 60), FUZZ_JOBS the number of parallel
# fuzzing processes (default 1). The corpus grows under BUILD_FOLDER/fuzz and
# is kept between runs; inputs that break something go to its artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
out="$build/fuzz"
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
cxx=${FUZZ_CXX:-clang++-14}

if ! command -v "$cxx" >/dev/null; then
    echo "fuzz: $cxx not found (Debian packages clang-14 and libclang-rt-14-dev)" >&2
    exit 1
fi
generator=Ninja
command -v ninja >/dev/null || generator="Unix Makefiles"
mkdir -p "$out"
out=$(cd "$out" && pwd) # the parallel jobs run from inside it
cmake -S "$root" -B "$out" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINVEX_FUZZ=ON -DTINVEX_TESTS=OFF >"$out/configure.log" ||
    { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out" --target tinvex_fuzz >"$out/build.log" 2>&1 ||
    { cat "$out/build.log" >&2; exit 1; }

# Seeds: every fixture and the sample image. New inputs go to corpus/.
mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"
cp "$root"/tests/fixtures/*.pcx "$root"/examples/*.pcx "$out/seeds/"

# The inputs become files in a folder of this run, on tmpfs where there is one.
TINVEX_FUZZ_TMP=$(mktemp -d /dev/shm/tinvex-fuzz-run.XXXXXX 2>/dev/null || mktemp -d)
export TINVEX_FUZZ_TMP
trap 'rm -rf "$TINVEX_FUZZ_TMP"' EXIT

log="$out/fuzz.log"
options=(-max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1
    -dict="$root/fuzz/pcx.dict" -artifact_prefix="$out/artifacts/")
# A failing input is written to artifacts/; old ones stay there for study.
artifacts_before=$(find "$out/artifacts" -type f | wc -l)
rm -f "$out"/fuzz-*.log
status=0
if [ "$jobs" -gt 1 ]; then
    # Each job writes its own fuzz-N.log in the current folder.
    (cd "$out" && ./tinvex_fuzz "${options[@]}" -jobs="$jobs" -workers="$jobs" corpus seeds) \
        >"$log" 2>&1 || status=$?
    cat "$out"/fuzz-*.log >>"$log" 2>/dev/null || true
else
    "$out/tinvex_fuzz" "${options[@]}" "$out/corpus" "$out/seeds" >"$log" 2>&1 || status=$?
fi

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{s += $1} END {print s + 0}')
inputs=$(find "$out/corpus" -type f | wc -l)
artifacts=$(find "$out/artifacts" -type f | wc -l)
[ "$artifacts" -gt "$artifacts_before" ] && [ "$status" -eq 0 ] && status=1
if [ "$status" -ne 0 ]; then
    grep -E -A 30 'INVARIANT BROKEN|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error|Test unit written' "$log" | head -80 >&2 || true
    echo "fuzz: FAILED after $executions executions (status $status); log $log, inputs in $out/artifacts/" >&2
    exit 1
fi
echo "fuzz: $executions executions in ${seconds} s, corpus of $inputs inputs, no fault found"
