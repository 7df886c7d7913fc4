#!/bin/sh
# Installs the Debian packages that building and testing Manafall needs, when any is missing.
# Runs apt-get as root, or through sudo; otherwise prints the exact command and stops.
# Usage: scripts/install-deps.sh [play|web|browser|deb|check|windows|arm64]
#   play: only what building and running the game and its data tool need (make, make play)
#   web: also emscripten, for the page (make web)
#   browser: also Chromium, for the page's tests in a browser (make browser-test)
#   deb: also what building the Debian package needs (make deb)
#   check: also what the fast tests and the format check need (make check)
#   windows: what the Windows build needs: MinGW-w64, Wine, NSIS (make windows-libs)
#   arm64: what the 64-bit ARM build needs: the cross compiler and qemu-user (make deb-arm64)
#   (none): everything, also for the window tests, fuzzing and the web page (make test)
set -eu

play_packages="cmake ninja-build make g++ pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev
libcli11-dev nlohmann-json3-dev"
web_packages="$play_packages emscripten"
browser_packages="$web_packages chromium"
# cpack's DEB generator finds the package's dependencies with dpkg-shlibdeps.
deb_packages="$play_packages dpkg-dev"
# The tests, the benchmarks, the format check, node for the page's scripts, and the validators
# the install test runs.
check_packages="$play_packages libgtest-dev libgmock-dev libbenchmark-dev git clang-format nodejs
appstream desktop-file-utils"
# The Windows build: the MinGW-w64 cross compilers and zlib, the header-only CLI11 and JSON, Wine
# to run what they make, NSIS for the installer, dpkg-source to unpack the Debian sources of the
# other libraries, zip to pack the release and unzip to test it.
windows_packages="cmake ninja-build make pkg-config dpkg-dev gcc-mingw-w64-x86-64-posix
g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libcli11-dev nlohmann-json3-dev wine wine64 nsis
zip unzip"
# The 64-bit ARM build: Debian's cross compiler, qemu-user to run what it builds (the data files
# and icons are made by the build's own tools), dpkg-dev for the package and apt's GnuPG check
# (gpgv) for the libraries' signatures. The libraries themselves come as Debian's arm64 packages
# into a folder of the build's own (scripts/arm64-sysroot.sh), never into the system.
arm64_packages="cmake ninja-build make pkg-config dpkg-dev file gpgv g++-aarch64-linux-gnu qemu-user"
# The window tests, the fuzz targets, the web page, and the Debian package with its checker.
test_packages="xvfb xauth xdotool time emscripten chromium clang libclang-rt-14-dev dpkg-dev lintian"
case "${1:-}" in
    play) packages=$play_packages ;;
    web) packages=$web_packages ;;
    browser) packages=$browser_packages ;;
    deb) packages=$deb_packages ;;
    check) packages=$check_packages ;;
    windows) packages=$windows_packages ;;
    arm64) packages=$arm64_packages ;;
    "") packages="$check_packages $test_packages" ;;
    *)
        echo "usage: scripts/install-deps.sh [play|web|browser|deb|check|windows|arm64]" >&2
        exit 2
        ;;
esac

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "manafall: installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root="sudo"
else
    echo "manafall: these packages are missing and I cannot install them without root. Run:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
fi
$as_root apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
