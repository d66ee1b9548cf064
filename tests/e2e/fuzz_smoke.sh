#!/usr/bin/env bash
# A short fuzzing session of the whole analysis: builds the fuzz target with
# clang in the scratch folder and runs it for FUZZ_SMOKE_SECONDS (default 20).
# Any crash, sanitizer report, hang or broken invariant fails the test.
# Not the shared preamble: it empties the scratch folder, where this keeps
# its own build from run to run.
set -uo pipefail
root=$2 scratch=$3
mkdir -p "$scratch"
FUZZ_SECONDS=${FUZZ_SMOKE_SECONDS:-20} FUZZ_JOBS=1 bash "$root/fuzz/run.sh" "$scratch"
