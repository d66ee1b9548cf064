#!/usr/bin/env bash
# How an existing palette file is replaced, in batch runs of the real
# program, as root and as other users (setpriv), with faults injected
# (strace): never the image (through a link of any spelling, or a hard
# link); the image's folder opened once, so a folder swapped during the run
# redirects nothing, and a link put in place of the palette file while the
# new one is synced is not taken; links followed, folder parts and the
# image's included, only where Linux's protected_symlinks rule would follow
# them; temporary names that nobody can plant; the owner, group, mode,
# set-id bits and ACL kept (by root over another's file, by a group member
# in a shared set-gid folder, in a folder that takes no new file, without
# /proc) and no capability copied; an in-place rewrite whose failing steps
# put the old bytes back, and that never goes into a file put in the old
# one's place; an image changed during the run noticed; what killed runs
# left removed by a later good run. One table: each case states the run's
# status and message and, for the file it looks at, the bytes, owner, group
# and mode after the run.
source "$(dirname "$0")/preamble.bash"
chmod 0755 "$scratch"
image=$root/tests/fixtures/pnmsun33.pcx
expected=$root/tests/fixtures/pnmsun33.expected
py=/usr/bin/python3
# LeakSanitizer cannot work under strace (ptrace).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=99:detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=99"

if [ "$(id -u)" != 0 ] || ! setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null ||
    ! unshare -m -- umount /proc 2>/dev/null; then
    echo "skip: the cases need root, other owners (setpriv) and a mount namespace (unshare -m)"
    exit 0
fi
for tool in setfacl getfacl strace; do
    command -v $tool >/dev/null || { echo "FAIL $tool is needed (scripts/test-deps.sh)"; exit 1; }
done
staff=$(getent group staff | cut -d: -f3)
declare -A messages=([W]='ERROR: Cannot write [ROSE.PAL].' [R]='ERROR: Cannot read [ROSE.PCX].'
    [N]='ERROR: File not found [ROSE.PCX].' [P]='ERROR: File not found [P/ROSE.PCX].' [-]='')
# The same image with one pixel byte changed: a file of the same size.
other=$scratch/other.pcx
cp "$image" "$other" && printf '\001' | dd of="$other" bs=1 seek=200 conv=notrunc status=none
# An old palette file far longer than the new one: a rewrite in place that
# wrote and then did not cut would leave its tail.
long=$scratch/long.pal
head -c 2000 /dev/zero | tr '\0' x >"$long"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
without_proc=(unshare -m -- bash -c 'umount /proc && exec "$@"' -)
# The sanitizers cannot start without /proc (they read their options from
# it): those cases run in the other builds.
sanitized=0
case $(readelf -s "$bin" 2>/dev/null) in *__asan_init*) sanitized=1 ;; esac
# The names the temporary file of ROSE.PAL once had, one per slot.
old_names=$($py -c '
h = 2166136261
for c in b"ROSE.PAL": h = ((h ^ c) * 16777619) & 0xFFFFFFFF
code = ""
for i in range(5): code, h = code + "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[h % 32], h // 32
print(" ".join(".TINVEX-%s%d" % (code, d) for d in range(10)), ".TINVEX-%sAAAAAAAAAA" % code)')

# What a file is: its bytes (by name: new, old, image, other or a digest),
# owner, group and mode, its ACL where it has more than the mode, and
# whether it has a capability; "gone" where there is none.
bytes_of() {
    if cmp -s "$1" "$expected"; then echo new
    elif cmp -s "$1" "$image"; then echo image
    elif [ "$(cat "$1")" = old ]; then echo old
    else md5sum <"$1" | cut -c1-8; fi
}
state() {
    [ -e "$1" ] || { echo gone; return; }
    local acl cap
    acl=$(getfacl -cp "$1" 2>/dev/null | grep -Ev '^(user|group|other)::|^$' | tr '\n' ' ')
    cap=$($py -c 'import os, sys; os.getxattr(sys.argv[1], "security.capability"); print(" cap")' "$1" 2>/dev/null)
    echo "$(bytes_of "$1") $(stat -c '%U:%G %a' "$1")${acl:+ acl ${acl% }}$cap"
}
temporaries() { compgen -G "$dir/.TINVEX-*"; }

# killed_run PREFIX...: a run (PREFIX "$bin" rose) killed outright while
# its fsync is held back.
killed_run() {
    (cd "$dir" && exec strace -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=5000000 \
        "$@" "$bin" rose </dev/null >/dev/null 2>&1) &
    local runner=$! tries child
    for ((tries = 0; tries < 200; ++tries)); do
        child=$(pgrep -P $runner | head -1)
        [ -n "$child" ] && [ "$(cut -d' ' -f1 "/proc/$child/syscall" 2>/dev/null)" = 74 ] && break
        sleep 0.05
    done
    [ -n "$child" ] && kill -KILL "$child"
    wait $runner 2>/dev/null
}

# setup NAME: the folder $dir for the case, with rose.pcx; sets $look, the
# file the case looks at (and $after_look where that has moved by the end),
# $arg and $prefix, how it runs.
setup() {
    dir=$scratch/$1 && mkdir -p "$dir" && cp "$image" "$dir/rose.pcx"
    look=$dir/ROSE.PAL after_look= arg=rose prefix=()
    case $1 in
    link-to-image) ln -s rose.pcx "$dir/ROSE.PAL" && look=$dir/rose.pcx ;;
    lower-link-to-image) ln -s rose.pcx "$dir/rose.pal" && look=$dir/rose.pcx ;;
    capital-link-to-image) ln -s ./rose.pcx "$dir/Rose.Pal" && look=$dir/rose.pcx ;;
    hard-link-to-image) ln "$dir/rose.pcx" "$dir/ROSE.PAL" && look=$dir/rose.pcx ;;
    dangling-link-in-the-folder) ln -s nowhere.pal "$dir/ROSE.PAL" && look=$dir/nowhere.pal ;;
    sticky-others-link)
        # Another user's link in a shared temporary folder, to a file of ours.
        chmod 1777 "$dir" && printf 'old' >"$scratch/victim.pal" && look=$scratch/victim.pal
        ln -s ../victim.pal "$dir/ROSE.PAL" && chown -h nobody:nogroup "$dir/ROSE.PAL" ;;
    sticky-own-link)
        chmod 1777 "$dir" && mkdir "$dir/store" && printf 'old' >"$dir/store/p.pal" && look=$dir/store/p.pal
        ln -s store/p.pal "$dir/ROSE.PAL" ;;
    sticky-own-link-through-others-folder-link)
        # Our link, through a folder link of another user's.
        chmod 1777 "$dir" && mkdir "$dir/store" && printf 'old' >"$dir/store/p.pal" && look=$dir/store/p.pal
        ln -s store "$dir/others" && chown -h nobody:nogroup "$dir/others" && ln -s others/p.pal "$dir/ROSE.PAL" ;;
    sticky-folder-owners-link)
        chown nobody:nogroup "$dir" && chmod 1777 "$dir" && mkdir "$dir/store" && printf 'old' >"$dir/store/p.pal"
        look=$dir/store/p.pal && ln -s store/p.pal "$dir/ROSE.PAL" && chown -h nobody:nogroup "$dir/ROSE.PAL" ;;
    image-through-others-link)
        # Another user's link to our own unreadable picture.
        chmod 1777 "$dir" && cp "$image" "$scratch/secret.pcx" && chmod 0600 "$scratch/secret.pcx"
        rm "$dir/rose.pcx" && ln -s ../secret.pcx "$dir/rose.pcx" && chown -h nobody:nogroup "$dir/rose.pcx" ;;
    image-folder-through-others-link)
        chmod 1777 "$dir" && mkdir -p "$scratch/ours" && mv "$dir/rose.pcx" "$scratch/ours/"
        ln -s ../ours "$dir/p" && chown -h nobody:nogroup "$dir/p" && arg=p/rose look=$scratch/ours/ROSE.PAL ;;
    folder-swapped-mid-run)
        # Another user swaps the image's folder for a link to our private
        # one during the scan.
        chmod 1777 "$dir" && mkdir -m 0777 "$dir/d" && mv "$dir/rose.pcx" "$dir/d/" && chown -R nobody:nogroup "$dir/d"
        mkdir -p -m 0700 "$scratch/private" && arg=d/rose look=$dir/d/ROSE.PAL after_look=$dir/d.old/ROSE.PAL
        prefix=(strace -qq -o /dev/null -P "$dir/d/rose.pcx" -e trace=read -e inject=read:delay_exit=1500000:when=1) ;;
    planted-temporaries)
        # Another user's files, links and FIFOs in a shared folder under the
        # temporary names a run once used; ROSE.PAL has a second name.
        chmod 1777 "$dir" && printf 'old' >"$look" && ln "$look" "$dir/second.pal" && printf 'old' >"$scratch/planted.pal"
        (cd "$dir" && set -- $old_names && "${as_nobody[@]}" bash -c '
            mkfifo "$1" "$2" "$3"; for n in "$4" "$5" "$6"; do ln -s ../planted.pal "$n"; done
            for n in "${@:7}"; do printf planted >"$n"; done' - "$@") ;;
    others-file-by-root) printf 'old' >"$look" && chown nobody:nogroup "$look" && chmod 0664 "$look" ;;
    others-set-id-file-by-root) printf 'old' >"$look" && chown nobody:nogroup "$look" && chmod 6755 "$look" ;;
    own-set-uid-file-by-user)
        chown nobody:nogroup "$dir" && printf 'old' >"$look" && chown nobody:nogroup "$look" && chmod 4755 "$look"
        prefix=("${as_nobody[@]}") ;;
    capability-not-copied)
        printf 'old' >"$look" && chmod 0755 "$look"
        $py -c 'import os, struct, sys
os.setxattr(sys.argv[1], "security.capability", struct.pack("<5I", 0x02000001, 1 << 13, 0, 0, 0))' "$look" ;;
    colleague-in-shared-folder)
        chown root:staff "$dir" && chmod 2775 "$dir" && chmod 0644 "$dir/rose.pcx"
        printf 'old' >"$look" && chown daemon:staff "$look" && chmod 0664 "$look"
        prefix=(setpriv --reuid=nobody --regid=nogroup --groups="$staff" --) ;;
    acl-named-user | acl-without-proc | acl-unreadable)
        printf 'old' >"$look" && chmod 0640 "$look" && setfacl -m u:nobody:rw,g:staff:r "$look"
        case $1 in
        acl-without-proc) prefix=("${without_proc[@]}") ;;
        # The attributes cannot be read: kept by a rewrite in place.
        acl-unreadable) prefix=(strace -qq -o /dev/null -e trace=flistxattr -e inject=flistxattr:error=EIO) ;;
        esac ;;
    folder-takes-no-new-file | in-place-write-fails | in-place-cut-fails | in-place-sync-fails | in-place-too-large | in-place-target-replaced)
        cp "$long" "$look" && chown -R nobody:nogroup "$dir" && chmod 0644 "$look" && chmod 0555 "$dir"
        prefix=("${as_nobody[@]}")
        case $1 in
        in-place-target-replaced)
            # Held at the open for the rewrite, the nth openat of a run
            # counted in a copy of the folder, while another file takes
            # the name: the rewrite must not go into it.
            rm -rf "$scratch/count" && cp -a "$dir" "$scratch/count"
            (cd "$scratch/count" && strace -qq -o "$scratch/opens" -e trace=openat "${prefix[@]}" "$bin" rose </dev/null >/dev/null 2>&1)
            nth=$(awk '/^openat\(/ { n++ } /"ROSE.PAL", O_WRONLY/ { print n; exit }' "$scratch/opens")
            printf 'old' >"$scratch/newcomer.pal" && chown nobody:nogroup "$scratch/newcomer.pal"
            prefix=(strace -qq -o /dev/null -e trace=openat -e inject=openat:delay_enter=3000000:when="${nth:-1}" "${prefix[@]}") ;;
        in-place-write-fails) prefix=(strace -qq -o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=ENOSPC:when=1 "${prefix[@]}") ;;
        in-place-cut-fails) prefix=(strace -qq -o /dev/null -e trace=ftruncate -e inject=ftruncate:error=EIO:when=1 "${prefix[@]}") ;;
        in-place-sync-fails) prefix=(strace -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=1 "${prefix[@]}") ;;
        in-place-too-large) chmod 0755 "$dir" && head -c 2615 /dev/zero | tr '\0' y >"$look" && chmod 0555 "$dir" ;;
        esac ;;
    image-rewritten | image-renamed-over)
        printf 'old' >"$look" && chmod 0644 "$look"
        prefix=(strace -qq -o /dev/null -P "$dir/rose.pcx" -e trace=read -e inject=read:delay_exit=1500000:when=1) ;;
    palette-swapped-mid-run)
        # Another program puts a link in place of ROSE.PAL while the new
        # file is synced: the last look before the rename sees it.
        printf 'old' >"$look" && printf 'old' >"$scratch/swapped.pal" && look=$scratch/swapped.pal
        prefix=(strace -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=3000000) ;;
    image-changed-after-the-scan)
        # Held at the seek to the colour table, after the scan's own look.
        printf 'old' >"$look" && chmod 0644 "$look"
        prefix=(strace -qq -o /dev/null -P "$dir/rose.pcx" -e trace=lseek -e inject=lseek:delay_exit=1500000) ;;
    killed-unnamed)
        # Killed while its file (O_TMPFILE) has no name yet: nothing is left.
        printf 'old' >"$look" && killed_run ;;
    stale-temporaries | fresh-temporary | others-temporary)
        # Without /proc a user who is not root cannot link an O_TMPFILE, so
        # the temporary file has a name from the start; three killed runs
        # leave three.
        chown nobody:nogroup "$dir" && printf 'old' >"$look" && chown nobody:nogroup "$look"
        prefix=("${without_proc[@]}" "${as_nobody[@]}")
        killed_run "${prefix[@]}"; killed_run "${prefix[@]}"; killed_run "${prefix[@]}"
        look=$(temporaries | head -1)
        [ "$(temporaries | wc -l)" = 3 ] || bad "$1: the killed runs left [$(temporaries | tr '\n' ' ')]"
        case $1 in
        stale-temporaries) touch -d '-2 minutes' $(temporaries) ;;
        others-temporary) touch -d '-2 minutes' "$look" && chown daemon:daemon "$look" ;;
        esac ;;
    esac
}
# held_at NUMBER: waits until the run in $dir is held at that system call
# (74 fsync, 257 openat), seen there twice, a fifth of a second apart.
# Builtins only, as a loaded machine has many processes to look through.
held_at() {
    local tries process call
    for ((tries = 0; tries < 400; ++tries)); do
        for process in /proc/[0-9]*; do
            [[ $process/cwd -ef $dir ]] && read -r call _ 2>/dev/null <"$process/syscall" &&
                [ "$call" = "$1" ] && sleep 0.2 && read -r call _ 2>/dev/null <"$process/syscall" &&
                [ "$call" = "$1" ] && return 0
        done
        sleep 0.05
    done
    echo "(the run in $dir was never seen held at system call $1)"
    return 1
}
# change NAME: what is done during a slow run.
change() {
    case $1 in
    palette-swapped-mid-run)
        held_at 74 && mv "$dir/ROSE.PAL" "$dir/aside.pal" && ln -s ../swapped.pal "$dir/ROSE.PAL"
        return ;;
    in-place-target-replaced)
        held_at 257 && mv "$dir/ROSE.PAL" "$scratch/aside.pal" && mv "$scratch/newcomer.pal" "$dir/ROSE.PAL"
        return ;;
    esac
    sleep 0.5
    case $1 in
    image-rewritten) cp "$other" "$dir/rose.pcx" ;;
    image-renamed-over) cp "$other" "$dir/new.pcx" && mv "$dir/new.pcx" "$dir/rose.pcx" ;;
    image-changed-after-the-scan) touch "$dir/rose.pcx" ;;
    folder-swapped-mid-run) (cd "$dir" && "${as_nobody[@]}" bash -c 'mv d d.old && ln -s ../private d') ;;
    esac
}
# more NAME: what else must hold after the run, said where it does not.
more() {
    case $1 in
    in-place-target-replaced) cmp -s "$scratch/aside.pal" "$long" || echo "the old file moved aside changed" ;;
    folder-takes-no-new-file | in-place-* | acl-unreadable)
        [ "$(stat -c %i "$look")" = "$inode" ] || echo "not rewritten in place" ;;
    sticky-own-link) [ -L "$dir/ROSE.PAL" ] || echo "the link is gone" ;;
    folder-swapped-mid-run) [ -z "$(ls -A "$scratch/private")" ] || echo "the private folder got $(ls -A "$scratch/private")" ;;
    palette-swapped-mid-run) [ "$(cat "$dir/aside.pal")" = old ] || echo "the old file moved aside changed" ;;
    planted-temporaries)
        [ "$(stat -c %i "$look")" != "$inode" ] && [ "$(cat "$dir/second.pal")" = old ] || echo "not replaced by a new file"
        [ "$(cat "$scratch/planted.pal")" = old ] || echo "the planted links' file changed"
        [ "$(temporaries | wc -l)" = 11 ] || echo "the planted names are [$(temporaries | tr '\n' ' ')]" ;;
    killed-unnamed | stale-temporaries)
        [ -z "$(temporaries)" ] || echo "left: $(temporaries | tr '\n' ' ')" ;;
    esac
    case $1 in
    *-temporary | stale-temporaries | killed-unnamed)
        cmp -s "$dir/ROSE.PAL" "$expected" || echo "ROSE.PAL is not the palette file" ;;
    esac
}

# case | status | message (W write, R read, N and P not found, - none) | the
# file looked at afterwards: "same" as before, "gone", or its state
for entry in \
    "link-to-image|1|W|same" "lower-link-to-image|1|W|same" "capital-link-to-image|1|W|same" \
    "hard-link-to-image|1|W|same" "dangling-link-in-the-folder|1|W|gone" \
    "sticky-others-link|1|W|same" "sticky-own-link|0|-|new root:root 644" \
    "sticky-own-link-through-others-folder-link|1|W|same" \
    "sticky-folder-owners-link|0|-|new root:root 644" \
    "image-through-others-link|1|N|gone" "image-folder-through-others-link|1|P|gone" \
    "folder-swapped-mid-run|0|-|new root:root 644" \
    "planted-temporaries|0|-|new root:root 644" \
    "others-file-by-root|0|-|new nobody:nogroup 664" \
    "others-set-id-file-by-root|0|-|new nobody:nogroup 6755" \
    "own-set-uid-file-by-user|0|-|new nobody:nogroup 4755" \
    "capability-not-copied|0|-|new root:root 755" \
    "colleague-in-shared-folder|0|-|new daemon:staff 664" \
    "acl-named-user|0|-|same-but-new" "acl-without-proc|0|-|same-but-new" "acl-unreadable|0|-|same-but-new" \
    "folder-takes-no-new-file|0|-|new nobody:nogroup 644" \
    "in-place-write-fails|1|W|same" "in-place-cut-fails|1|W|same" "in-place-sync-fails|1|W|same" \
    "in-place-too-large|1|W|same" "in-place-target-replaced|1|W|old nobody:nogroup 644" \
    "image-rewritten|1|R|same" "image-renamed-over|1|R|same" "image-changed-after-the-scan|1|R|same" \
    "palette-swapped-mid-run|1|W|same" \
    "killed-unnamed|0|-|new root:root 644" \
    "stale-temporaries|0|-|gone" "fresh-temporary|0|-|same" "others-temporary|0|-|same"; do
    IFS='|' read -r name want_status message want_after <<<"$entry"
    case $sanitized:$name in 1:acl-without-proc | 1:stale-temporaries | 1:fresh-temporary | 1:others-temporary)
        echo "skip $name: a sanitizer build cannot run without /proc"
        continue ;;
    esac
    setup "$name"
    before=$(state "$look")
    inode=$(stat -c %i "$look" 2>/dev/null)
    case $name in image-rewritten | image-renamed-over | image-changed-* | *-swapped-mid-run | in-place-target-replaced) change "$name" & ;; esac
    (cd "$dir" && timeout 30 "${prefix[@]}" "$bin" "$arg" </dev/null >"$scratch/out" 2>"$scratch/err")
    status=$?
    wait
    look=${after_look:-$look}
    after=$(state "$look")
    case $want_after in
    same) want=$before ;;
    same-but-new) want="new ${before#old }" ;;
    *) want=$want_after ;;
    esac
    what="$name: status $status, [$before] -> [$after]"
    # Standard error: nothing, or a refusal's one line of hint.
    if [ "$status" != "$want_status" ] || [ "$(cat "$scratch/out")" != "${messages[$message]}" ] ||
        [ "$(grep -c '' "$scratch/err")" != "$((want_status != 0))" ]; then
        bad "$what: want status $want_status [${messages[$message]}], printed [$(cat "$scratch/out")] [$(head -c 200 "$scratch/err")]"
    elif [ "$after" != "$want" ]; then
        bad "$what: want [$want]"
    elif [ "$want_status" = 1 ] && [ "$look" != "$dir/ROSE.PAL" ] && [ -e "$dir/ROSE.PAL" ] && [ ! -L "$dir/ROSE.PAL" ] &&
        [ "$(stat -c %i "$dir/ROSE.PAL")" != "$(stat -c %i "$dir/rose.pcx")" ] &&
        ! cmp -s "$dir/ROSE.PAL" "$long" && [ "$(cat "$dir/ROSE.PAL")" != old ]; then
        bad "$what: ROSE.PAL changed"
    elif [ "$want_status" = 0 ] && [ "$look" != "$dir/ROSE.PAL" ] && [ -e "$dir/ROSE.PAL" ] && ! [ -L "$dir/ROSE.PAL" ] &&
        [ -z "$after_look" ] && ! cmp -s "$dir/ROSE.PAL" "$expected"; then
        bad "$what: ROSE.PAL is not the palette file"
    elif problem=$(more "$name") && [ -n "$problem" ]; then
        bad "$what: $(tr '\n' ' ' <<<"$problem")"
    else
        ok "$what"
    fi
    chmod 0755 "$dir" 2>/dev/null
done
exit $fail
