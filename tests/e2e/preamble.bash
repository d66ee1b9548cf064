# The opening of every end-to-end script, sourced as its first command:
#   source "$(dirname "$0")/preamble.bash"
# The script is run as SCRIPT PROGRAM SOURCE_FOLDER SCRATCH_FOLDER. This
# sets bin, root and scratch, the program and the scratch folder as absolute
# paths (the scripts change folders), and empties the scratch folder, also
# of what an interrupted run left immutable. py is Debian's Python, which
# has the tests' modules (Pillow) whatever else is first on the PATH. ok
# and bad tell of a check; bad marks the script failed (fail=1), and the
# script ends: exit $fail.
set -uo pipefail
bin=$1 root=$2 scratch=$3
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
case $scratch in /*) ;; *) scratch=$PWD/$scratch ;; esac
[ -d "$scratch" ] && chattr -R -i "$scratch" 2>/dev/null
rm -rf "$scratch" && mkdir -p "$scratch"
py=/usr/bin/python3
fail=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; fail=1; }
