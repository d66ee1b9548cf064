#!/usr/bin/env bash
# What `make test` needs besides the compiler, as Debian packages. With no
# argument it only checks and names what is missing; with --install it
# installs what is missing (as root, or through sudo without a password).
set -euo pipefail

# probe (a command, or a file when it starts with /) and its package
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
    fusefat:fusefat fusermount:fuse /usr/sbin/mkfs.vfat:dosfstools setfacl:acl getfacl:acl
    emcc:emscripten chromium:chromium chromedriver:chromium-driver
    /usr/lib/python3/dist-packages/selenium:python3-selenium
    /usr/share/consolefonts/default8x16.psf.gz:console-data
    /usr/share/fonts/X11/misc/ter-u16n_ibm437.pcf.gz:xfonts-terminus-dos
    firefox-esr:firefox-esr WebKitWebDriver:webkit2gtk-driver
)
missing=()
for probe in "${probes[@]}"; do
    what=${probe%%:*} package=${probe#*:}
    if [[ $what == /* ]]; then
        compgen -G "$what" >/dev/null && continue
    else
        command -v "$what" >/dev/null 2>&1 && continue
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
echo "Installing the test tools: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
