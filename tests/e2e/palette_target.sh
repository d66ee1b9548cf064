#!/usr/bin/env bash
# Where the palette file goes, in batch runs of the real program: links,
# hard links, devices and other non-files, protected files (decided by the
# file's own mode, as the read-only attribute under DOS, also for root), a
# new file's mode, FAT media (a real FAT image through fusefat, and the mode
# copy failing as it does there), and how names are found (a folder does not
# hide the image; folders as typed, only the file's own name upper-cased).
# fuse's fusermount, or fuse3's (fusefat works with either). A FAT image of
# an interrupted run may still be mounted in the scratch folder.
fusermount=$(command -v fusermount || command -v fusermount3 || echo fusermount)
"$fusermount" -u "$3/fat/mnt" 2>/dev/null
source "$(dirname "$0")/preamble.bash"
image=$root/tests/fixtures/pnmsun33.pcx
expected=$root/tests/fixtures/pnmsun33.expected
# LeakSanitizer cannot work under strace (ptrace); the leak checks are
# elsewhere.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=99:detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=99"

fresh() { dir=$scratch/$1 && mkdir -p "$dir" && cp "$image" "$dir/rose.pcx"; }
# run WHAT STATUS TEXT [ARG] [-- PREFIX...]: a batch run of tinvex ARG in $dir.
run() {
    local what=$1 want_status=$2 want_text=$3 arg=${4:-rose}
    shift 4 2>/dev/null || shift $#
    [ "${1:-}" = -- ] && shift
    (cd "$dir" && timeout 20 "$@" "$bin" "$arg" </dev/null >"$scratch/out" 2>"$scratch/err")
    local status=$?
    # Standard error: nothing, or a refusal's one line of hint.
    if [ "$status" != "$want_status" ] || [ "$(cat "$scratch/out")" != "$want_text" ] ||
        [ "$(grep -vc '^$' "$scratch/err")" != "$((want_status != 0))" ]; then
        bad "$what: status $status (want $want_status), printed [$(cat "$scratch/out")], stderr [$(head -c 300 "$scratch/err")]"
        return 1
    fi
    ok "$what"
}
cannot_write='ERROR: Cannot write [ROSE.PAL].'
is_palette() { cmp -s "$1" "$expected"; }
no_temporary() {
    local left
    left=$(find "$@" -name '.TINVEX-*' 2>/dev/null)
    [ -z "$left" ] || bad "temporary files left: $left"
}
mode_of() { stat -c %a "$1"; }

# --- Links. A symbolic link is followed: the file it names is replaced
# beside itself, keeps its mode, and the link stays a link.
fresh symlink
mkdir "$dir/store" && printf 'old' >"$dir/store/kept.pal" && chmod 0640 "$dir/store/kept.pal"
ln -s store/kept.pal "$dir/ROSE.PAL"
run "a link to a palette file" 0 ''
[ -L "$dir/ROSE.PAL" ] && [ "$(readlink "$dir/ROSE.PAL")" = store/kept.pal ] || bad "the link is no longer the link"
is_palette "$dir/store/kept.pal" || bad "the file the link names was not replaced"
[ "$(mode_of "$dir/store/kept.pal")" = 640 ] || bad "the replaced file has mode $(mode_of "$dir/store/kept.pal"), not 640"
no_temporary "$dir"
# A link in another case, to a file in another folder that is itself
# reached through a linked folder.
fresh linkedfolder
mkdir "$dir/real" && ln -s real "$dir/linked" && printf 'old' >"$dir/real/p.pal"
ln -s linked/p.pal "$dir/rose.pal"
run "a lower-case link through a linked folder" 0 ''
[ -L "$dir/rose.pal" ] && is_palette "$dir/real/p.pal" || bad "the file behind the links was not replaced"
[ -e "$dir/ROSE.PAL" ] && bad "a second palette file ROSE.PAL was made"
no_temporary "$dir"

# Names that are, or lead to, something other than a regular file: Cannot
# write, nothing touched (mode and contents of what is there).
for kind in dev-null dev-full fifo socket folder dangling loop; do
    fresh "$kind"
    case $kind in
    dev-null) ln -s /dev/null "$dir/ROSE.PAL" ;;
    dev-full) ln -s /dev/full "$dir/ROSE.PAL" ;;
    fifo) mkfifo "$dir/ROSE.PAL" ;;
    socket) $py -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/ROSE.PAL" ;;
    folder) mkdir "$dir/ROSE.PAL" ;;
    dangling) ln -s nowhere/x.pal "$dir/ROSE.PAL" ;;
    loop) ln -s ROSE.PAL "$dir/ROSE.PAL" ;;
    esac
    before=$(ls -la --time-style=+%s.%N "$dir" /dev/null /dev/full | sed 's/ \.$//')
    run "a palette name that leads to: $kind" 1 "$cannot_write"
    after=$(ls -la --time-style=+%s.%N "$dir" /dev/null /dev/full | sed 's/ \.$//')
    [ "$before" = "$after" ] || bad "$kind: something changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
    no_temporary "$dir"
done
[ "$(mode_of /dev/null)" = 666 ] || bad "/dev/null has mode $(mode_of /dev/null)"

# A new file: 0666 less the umask, never more open.
for mask in 022 077 002 000; do
    fresh "umask$mask"
    run "a new palette file under umask $mask" 0 '' rose -- bash -c "umask $mask && exec \"\$@\"" umask
    want=$(printf '%o' $((0666 & ~8#$mask)))
    [ "$(mode_of "$dir/ROSE.PAL")" = "$want" ] || bad "umask $mask: mode $(mode_of "$dir/ROSE.PAL"), want $want"
done

# A hard-linked palette file is replaced by a new file: the other name
# keeps the old content (the write is atomic, never in place).
fresh hardlink
printf 'old' >"$dir/ROSE.PAL" && ln "$dir/ROSE.PAL" "$dir/other.pal"
run "a hard-linked palette file" 0 ''
is_palette "$dir/ROSE.PAL" || bad "ROSE.PAL was not replaced"
[ "$(cat "$dir/other.pal")" = old ] || bad "the other link changed: $(head -c 40 "$dir/other.pal")"
[ "$(stat -c %h "$dir/ROSE.PAL")" = 1 ] || bad "ROSE.PAL still has $(stat -c %h "$dir/ROSE.PAL") links"

# --- Protected files. The file's own mode decides, as the read-only
# attribute under DOS: a file without write permission for the user is
# kept, for root too; a writable one is replaced and keeps its mode.
as_user() { # a command as the user nobody
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
}
can_drop=0
[ "$(id -u)" = 0 ] && as_user true 2>/dev/null && can_drop=1
# case: name | owner (me or nobody) | mode | who runs (me or nobody) | kept?
for entry in "ro-mine|me|444|me|kept" "ro-owner-only|me|464|me|kept" "rw-mine|me|644|me|replaced" \
    "rw-other-for-nobody|me|644|nobody|kept" "ro-other-for-nobody|me|444|nobody|kept" \
    "open-to-all-for-nobody|me|666|nobody|replaced" "group-rw-for-nobody|me|664|nobody|kept" \
    "nobodys-own|nobody|644|nobody|replaced"; do
    IFS='|' read -r name owner mode who want <<<"$entry"
    if [ "$who" = nobody ] || [ "$owner" = nobody ]; then
        [ $can_drop = 1 ] || { echo "skip $name (cannot run as nobody here)"; continue; }
    fi
    fresh "$name"
    chmod 0777 "$dir" "$scratch"
    chmod 0644 "$dir/rose.pcx"
    printf 'old' >"$dir/ROSE.PAL"
    [ "$owner" = nobody ] && chown nobody:nogroup "$dir/ROSE.PAL"
    chmod "$mode" "$dir/ROSE.PAL"
    prefix=()
    [ "$who" = nobody ] && prefix=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    if [ "$want" = kept ]; then
        run "$name: mode $mode, run by $who" 1 "$cannot_write" rose -- "${prefix[@]}" &&
            { [ "$(cat "$dir/ROSE.PAL")" = old ] && [ "$(mode_of "$dir/ROSE.PAL")" = "$mode" ] ||
                bad "$name: the protected file changed"; }
    else
        run "$name: mode $mode, run by $who" 0 '' rose -- "${prefix[@]}" &&
            { is_palette "$dir/ROSE.PAL" && [ "$(mode_of "$dir/ROSE.PAL")" = "$mode" ] ||
                bad "$name: not replaced with its mode $mode (now $(mode_of "$dir/ROSE.PAL"))"; }
    fi
    no_temporary "$dir"
done
chmod 0755 "$scratch"

# --- FAT. The mode copy failing as it does on FAT and some shares
# (ENOSYS, EPERM, EOPNOTSUPP) does not fail the write: the data on disk
# decides. fsync failing still does.
for error in ENOSYS EPERM EOPNOTSUPP; do
    fresh "fchmod-$error"
    run "fchmod failing with $error" 0 '' rose -- strace -qq -o /dev/null -e trace=fchmod -e inject=fchmod:error=$error &&
        { is_palette "$dir/ROSE.PAL" || bad "fchmod $error: ROSE.PAL wrong"; }
    no_temporary "$dir"
done
# Failures that do mean the data is not there: the old file stays, no
# temporary file. (The palette file's write is a batch run's first write.)
for fault in fsync:error=EIO write:error=ENOSPC:when=1 write:error=EIO:when=1 rename,renameat,renameat2:error=EIO; do
    fresh "fault-${fault%%:*}"
    printf 'old' >"$dir/ROSE.PAL"
    run "$fault" 1 "$cannot_write" rose -- strace -qq -o /dev/null -e trace="${fault%%:*}" -e inject="$fault"
    [ "$(cat "$dir/ROSE.PAL")" = old ] || bad "$fault: the old palette file changed"
    no_temporary "$dir"
done

# A real FAT file system: an image made by mkfs.vfat, mounted with fusefat.
fat=$scratch/fat
mkdir -p "$fat/mnt"
truncate -s 4M "$fat/fat.img" && /sbin/mkfs.vfat "$fat/fat.img" >/dev/null 2>&1
if fusefat -o rw+ "$fat/fat.img" "$fat/mnt" >/dev/null 2>&1 && mountpoint -q "$fat/mnt"; then
    dir=$fat/mnt
    cp "$image" "$dir/rose.pcx" && mkdir "$dir/pics" && cp "$image" "$dir/pics/Lily.pcx"
    run "FAT: a new palette file" 0 '' && { is_palette "$dir/ROSE.PAL" || bad "FAT: ROSE.PAL wrong"; }
    # (made anew: fusefat loses a truncated file's cluster)
    rm "$dir/ROSE.PAL" && printf 'old' >"$dir/ROSE.PAL"
    run "FAT: an existing palette file replaced" 0 '' && { is_palette "$dir/ROSE.PAL" || bad "FAT: ROSE.PAL not replaced"; }
    run "FAT: in a folder, names in any case" 0 '' PICS/LILY && { is_palette "$dir/pics/LILY.PAL" || bad "FAT: pics/LILY.PAL wrong"; }
    no_temporary "$dir"
    "$fusermount" -u "$fat/mnt" || bad "cannot unmount the FAT image"
    # What the program wrote is on the FAT file system itself.
    /sbin/fsck.vfat -n "$fat/fat.img" >"$scratch/fsck" 2>&1 || bad "fsck.vfat: $(tail -3 "$scratch/fsck")"
    mdir_names=$(fusefat -o ro "$fat/fat.img" "$fat/mnt" >/dev/null 2>&1 && ls "$fat/mnt" | tr '\n' ' '; "$fusermount" -u "$fat/mnt" 2>/dev/null)
    [ "$mdir_names" = "ROSE.PAL pics rose.pcx " ] || bad "FAT: the image holds [$mdir_names]"
else
    echo "skip a real FAT image (fusefat cannot mount here: no FUSE); the injected fchmod failures above stand for it"
fi

# --- Names. A folder S.PCX (or s.pcx) does not hide a readable image.
fresh folderhides
rm "$dir/rose.pcx" && mkdir "$dir/S.PCX" "$dir/s.pcx" && cp "$image" "$dir/S.pcx"
for arg in s S s.pcx; do
    rm -f "$dir/S.PAL"
    run "a folder of the image's name does not hide it ($arg)" 0 '' "$arg" && { is_palette "$dir/S.PAL" || bad "S.PAL wrong for $arg"; }
done
fresh unreadable
if [ $can_drop = 1 ]; then
    chmod 0777 "$dir" "$scratch"
    mv "$dir/rose.pcx" "$dir/Rose.pcx" && printf 'secret' >"$dir/ROSE.PCX" && chmod 0600 "$dir/ROSE.PCX"
    chmod 0644 "$dir/Rose.pcx"
    run "an entry that cannot be opened does not hide a readable one" 0 '' ROSE -- setpriv --reuid=nobody --regid=nogroup --clear-groups -- &&
        { is_palette "$dir/ROSE.PAL" || bad "ROSE.PAL wrong"; }
    chmod 0755 "$scratch"
fi
# The usual spellings are found without reading the folder (so a run costs
# the same among 10,000 entries); another spelling reads it once a run.
fresh listing
mkdir "$dir/PICS" && mv "$dir/rose.pcx" "$dir/PICS/ROSE.PCX" && cp "$image" "$dir/lily.pcx" && cp "$image" "$dir/Tulip.Pcx"
# case: argument | folder readings
for entry in "lily|0" "LILY|0" "Lily.pcx|0" "pics/rose|0" "Pics/Rose|0" "tulip|1" "TULIP|1"; do
    IFS='|' read -r arg want <<<"$entry"
    if run "$arg: the folder read $want times" 0 '' "$arg" -- strace -f -qq -o "$scratch/trace" -e trace=getdents64; then
        got=$(grep -c 'getdents64(.*) = [1-9]' "$scratch/trace")
        [ "$got" = "$want" ] || bad "$arg: the folder was read $got times, not $want"
    fi
done
# An existing palette file is found in these spellings too, without reading
# the folder: the stem capitalised or as the image's on disk, the extension
# in lower, upper or capitalised case. A mixed-case image (Sunset.pcx) costs
# its one reading; its palette file adds none.
# case: image | old palette file | folder readings
for entry in "rose.pcx|Rose.pal|0" "rose.pcx|Rose.Pal|0" "rose.pcx|Rose.PAL|0" "ROSE.PCX|Rose.pal|0" \
    "Sunset.pcx|Sunset.pal|1" "SunSet.pcx|SunSet.Pal|1" "SunSet.pcx|SunSet.PAL|1" "SunSet.pcx|Sunset.pal|1"; do
    IFS='|' read -r name old want <<<"$entry"
    dir=$scratch/spelt/$name-$old && mkdir -p "$dir" && cp "$image" "$dir/$name" && printf 'old' >"$dir/$old"
    arg=$(tr 'A-Z' 'a-z' <<<"${name%%.*}")
    if run "$old beside $name: replaced, the folder read $want times" 0 '' "$arg" -- strace -f -qq -o "$scratch/trace" -e trace=getdents64; then
        got=$(grep -c 'getdents64(.*) = [1-9]' "$scratch/trace")
        [ "$got" = "$want" ] || bad "$old: the folder was read $got times, not $want"
        is_palette "$dir/$old" || bad "$old beside $name was not replaced"
        [ "$(ls "$dir" | grep -ic '\.pal$')" = 1 ] || bad "$old beside $name: $(ls "$dir" | tr '\n' ' ')"
    fi
done
# The rules for what may be replaced hold for such a spelling.
fresh spelt-protected
printf 'old' >"$dir/Rose.pal" && chmod 0444 "$dir/Rose.pal"
run "a read-only Rose.pal is kept" 1 "$cannot_write" && { [ "$(cat "$dir/Rose.pal")" = old ] && [ ! -e "$dir/ROSE.PAL" ] || bad "read-only Rose.pal: $(ls "$dir" | tr '\n' ' ')"; }
fresh spelt-link
mkdir "$dir/store" && printf 'old' >"$dir/store/kept.pal" && ln -s store/kept.pal "$dir/Rose.Pal"
run "a link Rose.Pal is followed" 0 '' && { [ -L "$dir/Rose.Pal" ] && is_palette "$dir/store/kept.pal" && [ ! -e "$dir/ROSE.PAL" ] || bad "link Rose.Pal: $(ls "$dir" | tr '\n' ' ')"; }
# Only the file's own name is upper-cased: folders stay as typed.
fresh folders
mkdir "$dir/sub" "$dir/SUB" && cp "$image" "$dir/sub/s.pcx"
run "sub/s writes into sub, not SUB" 0 '' sub/s && { is_palette "$dir/sub/S.PAL" || bad "sub/S.PAL missing"; }
[ -z "$(ls -A "$dir/SUB")" ] || bad "SUB got $(ls -A "$dir/SUB")"
exit $fail
