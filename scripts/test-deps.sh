#!/usr/bin/env bash
# What `make test` needs besides the compiler, as Debian packages. With no
# argument it only checks and names what is missing; with --install it
# installs what is missing (as root, or through sudo without a password),
# naming it first and showing apt's own list, and never removes a package:
# where apt would have to, it stops and nothing is changed.
set -euo pipefail

# probe (a command, several joined by | of which one will do, or a file when
# it starts with /) and its package. fusefat depends on fuse or fuse3, so
# either one's fusermount will do, and fusefat brings one where neither is.
probes=(
    cmake:cmake ninja:ninja-build g++:g++ ld:binutils make:make
    clang++-14:clang-14 '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a:libclang-rt-14-dev'
    /usr/include/gtest/gtest.h:libgtest-dev /usr/src/googletest:googletest
    /usr/include/benchmark/benchmark.h:libbenchmark-dev
    clang-format:clang-format tmux:tmux strace:strace /usr/bin/time:time valgrind:valgrind
    mandoc:mandoc man:man-db lexgrog:man-db
    convert:imagemagick import:imagemagick pcxtoppm:netpbm
    /usr/bin/python3:python3 /usr/lib/python3/dist-packages/PIL:python3-pil
    dosbox:dosbox Xvfb:xvfb xdotool:xdotool xwd:x11-apps xterm:xterm node:nodejs npm:npm
    /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:fonts-dejavu-core
    zip:zip unzip:unzip dpkg-deb:dpkg cpack:cmake chattr:e2fsprogs lintian:lintian readelf:binutils
    fusefat:fusefat 'fusermount|fusermount3:fusefat' /usr/sbin/mkfs.vfat:dosfstools setfacl:acl getfacl:acl
    qemu-system-i386:qemu-system-x86 mcopy:mtools
    emcc:emscripten chromium:chromium chromedriver:chromium-driver
    /usr/lib/python3/dist-packages/selenium:python3-selenium
    /usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz:xfonts-terminus-dos
    firefox-esr:firefox-esr WebKitWebDriver:webkit2gtk-driver
)
missing=()
for probe in "${probes[@]}"; do
    what=${probe%%:*} package=${probe#*:}
    if [[ $what == /* ]]; then
        compgen -G "$what" >/dev/null && continue
    else
        found=
        IFS='|' read -ra commands <<<"$what"
        for command in "${commands[@]}"; do
            command -v "$command" >/dev/null 2>&1 && found=yes
        done
        [ -n "$found" ] && continue
    fi
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "${1:-}" != --install ]; then
    echo "make test needs these Debian packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}   (or: bash scripts/test-deps.sh --install)" >&2
    exit 1
fi
sudo=
if [ "$(id -u)" != 0 ]; then
    if sudo -n true 2>/dev/null; then sudo=sudo; else
        echo "make test needs: ${missing[*]}; run as root or: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi
echo "make test installs these Debian packages now: ${missing[*]}"
echo "(apt-get lists what comes with them; it removes no package)"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine's own updates may hold dpkg's lock a while: apt-get waits
# for them (apt does so by itself, apt-get does not).
wait_lock=-oDPkg::Lock::Timeout=900
$sudo apt-get update -q "$wait_lock"
if ! $sudo apt-get install -y "$wait_lock" --no-remove --no-install-recommends "${missing[@]}"; then
    echo "apt-get did not install them (above: why; a package it would have to remove stops it," >&2
    echo "and nothing was removed). Install them yourself: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
