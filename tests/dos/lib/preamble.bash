# The opening of every DOS test script, sourced as its first command:
#   source "$(dirname "$0")/lib/preamble.bash"
# The script is run as SCRIPT HOST_PROGRAM SOURCE_FOLDER SCRATCH_FOLDER. This
# sets bin, root and scratch, empties the scratch folder, loads the emulator
# helpers, gives bad and its count of failures, and builds the .COM files
# into the scratch folder (TINVEX_COM, SHOWCELL_COM).
set -uo pipefail
bin=$1 root=$2 scratch=$3
# A frozen file of an earlier, interrupted run would block the clean-up.
[ -d "$scratch" ] && chattr -R -i "$scratch" 2>/dev/null
rm -rf "$scratch" && mkdir -p "$scratch"
source "$root/tests/dos/lib/dosbox.bash"

# failures counts the cases that went wrong; bad tells of one (fail, from
# dosbox.bash, ends the test at once).
failures=0
bad() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# host_tool VAR NAME: VAR becomes the host tool NAME built beside the host
# program; the test fails when it is missing.
host_tool() {
    printf -v "$1" '%s' "$(dirname "$bin")/$2"
    [ -x "${!1}" ] || fail "no ${!1} beside the program"
}

dos_build
