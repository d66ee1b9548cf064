#!/usr/bin/env bash
# How an existing palette file is replaced, in batch runs of the real
# program: never the image (through a link of any spelling, or a hard link),
# links followed only where Linux's protected_symlinks rule would follow
# them, the owner, group, mode and ACL kept (by root over another's file,
# by a group member in a shared set-gid folder, in a folder that takes no
# new file), an image changed during the run noticed, and a temporary file
# that a killed run left removed by a later run. One table: each case
# states the run's status and, for the file it looks at, the bytes, owner,
# group and mode after the run.
source "$(dirname "$0")/preamble.bash"
chmod 0755 "$scratch"
image=$root/tests/fixtures/pnmsun33.pcx
expected=$root/tests/fixtures/pnmsun33.expected
# LeakSanitizer cannot work under strace (ptrace).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=99:detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}exitcode=99"

if [ "$(id -u)" != 0 ] || ! setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
    echo "skip: the cases need root and other owners (setpriv)"
    exit 0
fi
for tool in setfacl getfacl strace; do
    command -v $tool >/dev/null || { echo "FAIL $tool is needed (scripts/test-deps.sh)"; exit 1; }
done
staff=$(getent group staff | cut -d: -f3)
cannot_write='ERROR: Cannot write [ROSE.PAL].'
cannot_read='ERROR: Cannot read [ROSE.PCX].'
# The same image with one pixel byte changed: a file of the same size.
other=$scratch/other.pcx
cp "$image" "$other" && printf '\001' | dd of="$other" bs=1 seek=200 conv=notrunc status=none

# What a file is: its bytes (by name: new, old, image, other or a digest),
# owner, group and mode, and its ACL where it has more than the mode.
bytes_of() {
    if cmp -s "$1" "$expected"; then echo new
    elif cmp -s "$1" "$image"; then echo image
    elif [ "$(cat "$1")" = old ]; then echo old
    else md5sum <"$1" | cut -c1-8; fi
}
state() {
    local acl
    acl=$(getfacl -cp "$1" 2>/dev/null | grep -Ev '^(user|group|other)::|^$' | tr '\n' ' ')
    echo "$(bytes_of "$1") $(stat -c '%U:%G %a' "$1")${acl:+ acl ${acl% }}"
}

# setup NAME: the folder $dir for the case, with rose.pcx and the palette
# file; sets $look, the file the case looks at, and $prefix, how it runs.
setup() {
    dir=$scratch/$1 && mkdir -p "$dir" && cp "$image" "$dir/rose.pcx"
    look=$dir/ROSE.PAL prefix=()
    case $1 in
    link-to-image) ln -s rose.pcx "$dir/ROSE.PAL" && look=$dir/rose.pcx ;;
    lower-link-to-image) ln -s rose.pcx "$dir/rose.pal" && look=$dir/rose.pcx ;;
    capital-link-to-image) ln -s ./rose.pcx "$dir/Rose.Pal" && look=$dir/rose.pcx ;;
    hard-link-to-image) ln "$dir/rose.pcx" "$dir/ROSE.PAL" && look=$dir/rose.pcx ;;
    sticky-others-link)
        # Another user's link in a shared temporary folder, to a file of ours.
        chmod 1777 "$dir" && printf 'old' >"$scratch/victim.pal" && look=$scratch/victim.pal
        ln -s ../victim.pal "$dir/ROSE.PAL" && chown -h nobody:nogroup "$dir/ROSE.PAL" ;;
    sticky-own-link)
        chmod 1777 "$dir" && mkdir "$dir/store" && printf 'old' >"$dir/store/p.pal" && look=$dir/store/p.pal
        ln -s store/p.pal "$dir/ROSE.PAL" ;;
    sticky-folder-owners-link)
        chown nobody:nogroup "$dir" && chmod 1777 "$dir" && mkdir "$dir/store" && printf 'old' >"$dir/store/p.pal"
        look=$dir/store/p.pal && ln -s store/p.pal "$dir/ROSE.PAL" && chown -h nobody:nogroup "$dir/ROSE.PAL" ;;
    others-file-by-root) printf 'old' >"$look" && chown nobody:nogroup "$look" && chmod 0664 "$look" ;;
    others-set-id-file-by-root) printf 'old' >"$look" && chown nobody:nogroup "$look" && chmod 6755 "$look" ;;
    colleague-in-shared-folder)
        chown root:staff "$dir" && chmod 2775 "$dir" && chmod 0644 "$dir/rose.pcx"
        printf 'old' >"$look" && chown daemon:staff "$look" && chmod 0664 "$look"
        prefix=(setpriv --reuid=nobody --regid=nogroup --groups="$staff" --) ;;
    acl-named-user)
        printf 'old' >"$look" && chmod 0640 "$look" && setfacl -m u:nobody:rw,g:staff:r "$look" ;;
    folder-takes-no-new-file)
        printf 'old' >"$look" && chown -R nobody:nogroup "$dir" && chmod 0644 "$look" && chmod 0555 "$dir"
        prefix=(setpriv --reuid=nobody --regid=nogroup --clear-groups --) ;;
    image-rewritten | image-renamed-over)
        printf 'old' >"$look" && chmod 0644 "$look"
        prefix=(strace -qq -o /dev/null -P "$dir/rose.pcx" -e trace=read -e inject=read:delay_exit=1500000:when=1) ;;
    stale-temporary | fresh-temporary | others-temporary)
        # A run killed (SIGKILL) while its fsync is held back leaves its
        # temporary file.
        printf 'old' >"$look"
        (cd "$dir" && exec strace -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=5000000 \
            "$bin" rose </dev/null >/dev/null 2>&1) &
        local runner=$! tries child
        for ((tries = 0; tries < 200; ++tries)); do
            compgen -G "$dir/.TINVEX-*" >/dev/null && break
            sleep 0.05
        done
        child=$(pgrep -P $runner | head -1)
        [ -n "$child" ] && kill -KILL "$child"
        wait $runner 2>/dev/null
        look=$(compgen -G "$dir/.TINVEX-*" | head -1)
        [ -n "$look" ] || { bad "$1: the killed run left no temporary file"; look=$dir/ROSE.PAL; }
        case $1 in
        stale-temporary) touch -d '-2 minutes' "$look" ;;
        others-temporary) touch -d '-2 minutes' "$look" && chown nobody:nogroup "$look" ;;
        esac ;;
    esac
}
# change NAME: what is done to the image during a slow run.
change() {
    sleep 0.5
    case $1 in
    image-rewritten) cp "$other" "$dir/rose.pcx" ;;
    image-renamed-over) cp "$other" "$dir/new.pcx" && mv "$dir/new.pcx" "$dir/rose.pcx" ;;
    esac
}

# case | status | the file looked at afterwards: "same" as before, "gone", or its state
for entry in \
    "link-to-image|1|same" "lower-link-to-image|1|same" "capital-link-to-image|1|same" \
    "hard-link-to-image|1|same" \
    "sticky-others-link|1|same" "sticky-own-link|0|new root:root 644" \
    "sticky-folder-owners-link|0|new root:root 644" \
    "others-file-by-root|0|new nobody:nogroup 664" \
    "others-set-id-file-by-root|0|new nobody:nogroup 6755" \
    "colleague-in-shared-folder|0|new daemon:staff 664" \
    "acl-named-user|0|same-but-new" \
    "folder-takes-no-new-file|0|new nobody:nogroup 644" \
    "image-rewritten|1|same" "image-renamed-over|1|same" \
    "stale-temporary|0|gone" "fresh-temporary|0|same" "others-temporary|0|same"; do
    IFS='|' read -r name want_status want_after <<<"$entry"
    setup "$name"
    before=$(state "$look")
    inode=$(stat -c %i "$look")
    case $name in image-*) change "$name" & ;; esac
    (cd "$dir" && timeout 30 "${prefix[@]}" "$bin" rose </dev/null >"$scratch/out" 2>"$scratch/err")
    status=$?
    wait
    case $want_status in 0) want_text='' ;; *) want_text=$cannot_write ;; esac
    case $name in image-*) want_text=$cannot_read ;; esac
    if [ -e "$look" ]; then after=$(state "$look"); else after=gone; fi
    case $want_after in
    same) want=$before ;;
    same-but-new) want="new ${before#old }" ;;
    *) want=$want_after ;;
    esac
    what="$name: status $status, [$before] -> [$after]"
    # Standard error: nothing, or a refusal's one line of hint.
    if [ "$status" != "$want_status" ] || [ "$(cat "$scratch/out")" != "$want_text" ] ||
        [ "$(grep -c '' "$scratch/err")" != "$((want_status != 0))" ]; then
        bad "$what: want status $want_status [$want_text], printed [$(cat "$scratch/out")] [$(head -c 200 "$scratch/err")]"
    elif [ "$after" != "$want" ]; then
        bad "$what: want [$want]"
    elif [ "$name" = folder-takes-no-new-file ] && [ "$(stat -c %i "$look")" != "$inode" ]; then
        bad "$what: not rewritten in place"
    elif [ "$want_status" = 1 ] && [ -e "$dir/ROSE.PAL" ] && [ ! -L "$dir/ROSE.PAL" ] &&
        [ "$(stat -c %i "$dir/ROSE.PAL")" != "$(stat -c %i "$dir/rose.pcx")" ] && [ "$(cat "$dir/ROSE.PAL")" != old ]; then
        bad "$what: ROSE.PAL changed"
    elif [ "$want_status" = 0 ] && [ "$look" != "$dir/ROSE.PAL" ] && [ -e "$dir/ROSE.PAL" ] && ! [ -L "$dir/ROSE.PAL" ] &&
        ! cmp -s "$dir/ROSE.PAL" "$expected"; then
        bad "$what: ROSE.PAL is not the palette file"
    else
        ok "$what"
    fi
    chmod 0755 "$dir" 2>/dev/null
done
# Link cases keep the link; the temporary-file cases write the palette file.
[ -L "$scratch/sticky-own-link/ROSE.PAL" ] || bad "sticky-own-link: the link is gone"
for name in stale-temporary fresh-temporary others-temporary; do
    cmp -s "$scratch/$name/ROSE.PAL" "$expected" || bad "$name: ROSE.PAL is not the palette file"
done
[ "$(compgen -G "$scratch/stale-temporary/.TINVEX-*" | wc -l)" = 0 ] || bad "stale-temporary: $(ls -A "$scratch/stale-temporary")"
exit $fail
