#!/bin/sh
# Builds, once, the static MinGW-w64 libraries that the Windows build links: SDL2, libpng, giflib
# and GoogleTest (gtest, gmock) from Debian's source packages, with Debian's patches, into
# build-windows/libs/ (include/, lib/, licenses/NAME.txt for the zip, versions.txt); zlib is
# Debian's libz-mingw-w64-dev (its libz.a); the licences of zlib, CLI11, nlohmann/json and MinGW's
# own runtime are copied beside the others. Output of each step goes to build-windows/logs/.
# A library is kept while its stamp (build-windows/libs/stamps/NAME) says it was built into this
# prefix by this recipe (this script and cmake/mingw-w64.cmake, which it builds with); a changed
# recipe builds it again from the sources kept in build-windows/src/, with no download. A newer
# Debian version (a security update) is fetched only once build-windows/src/ is removed.
# Usage: scripts/windows-libs.sh [JOBS]
#
# The sources come through an apt set-up of our own in build-windows/apt/: its own sources list,
# made of the system's deb lines turned into deb-src lines with the same keyrings, and its own
# lists, cache and state. The system's apt set-up is only read. What holds: apt checks each
# suite's InRelease signature against the keyring that the system's line names, the Sources index
# against the SHA-256 in InRelease, and each downloaded file (.dsc, tarballs) against the SHA-256
# in the Sources index; dpkg-source then checks the tarballs against the .dsc's SHA-256. So every
# byte is vouched for by the archive's key. The .dsc's own signature, the uploader's, is checked
# only when debian-keyring (30 MB) is installed, and must then be valid: it adds the uploader's
# name to what the archive already signs, which is not worth requiring.
set -eu
cd "$(dirname "$0")/.."
top=$PWD
jobs=${1:-4}
out=$top/build-windows
prefix=$out/libs
apt_dir=$out/apt
mingw_root=/usr/x86_64-w64-mingw32

say() { echo "manafall: windows-libs: $*"; }
fail() {
    echo "manafall: windows-libs: $*" >&2
    exit 1
}

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix cmake ninja make; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing: scripts/install-deps.sh windows installs it"
done
[ -f $mingw_root/lib/libz.a ] ||
    fail "MinGW's zlib is missing: scripts/install-deps.sh windows installs libz-mingw-w64-dev"

mkdir -p "$prefix/stamps" "$prefix/licenses" "$out/logs" "$out/src"
# Two runs at once would build into one prefix: the second waits.
exec 9>"$out/windows-libs.lock"
if ! flock -n 9; then
    say "waiting for the other windows-libs run to finish"
    flock 9
fi

recipe=$(cat scripts/windows-libs.sh cmake/mingw-w64.cmake | sha256sum | cut -c1-16)
stamp_text() { # VERSION
    printf 'version %s\nrecipe %s\nprefix %s\n' "$1" "$recipe" "$prefix"
}
# NAME is kept when its stamp says it was built by this recipe into this prefix.
kept() {
    [ -f "$prefix/stamps/$1" ] &&
        [ "$(sed 1d "$prefix/stamps/$1")" = "$(stamp_text - | sed 1d)" ]
}

# LOG COMMAND...: COMMAND's output goes to LOG, and its end is shown when it fails.
run() {
    run_log=$1
    shift
    if ! "$@" >>"$run_log" 2>&1; then
        tail -n 25 "$run_log" >&2
        fail "failed: $* (all of its output: ${run_log#"$top"/})"
    fi
}

private_apt() { # apt-get or apt-cache, with our own sources, lists, cache and state
    apt_tool=$1
    shift
    "$apt_tool" -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" -o Dir::State="$apt_dir/state" \
        -o Dir::State::Lists="$apt_dir/state/lists" -o Dir::Cache="$apt_dir/cache" \
        -o Acquire::Languages=none "$@"
}

# The system's deb lines as deb-src lines: one-line entries keep their options (signed-by), and
# deb822 stanzas are copied whole with only their Types changed, keyrings (inline ones too) and
# Enabled included. Then the indexes, once a run, and only when some source is to be fetched.
apt_updated=""
apt_update() {
    [ -z "$apt_updated" ] || return 0
    rm -rf "$apt_dir/sources.list.d"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache"
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -n 's/^[[:space:]]*deb\(-src\)\{0,1\}[[:space:]]\{1,\}/deb-src /p' | sort -u \
        >"$apt_dir/sources.list"
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "$sources" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
        {
            n = split($0, line, "\n"); stanza = ""; source = 0
            for (i = 1; i <= n; i++) {
                if (tolower(line[i]) ~ /^types:/ && line[i] ~ /[: \t]deb(-src)?([ \t]|$)/) {
                    source = 1; line[i] = "Types: deb-src"
                }
                stanza = stanza line[i] (i < n ? "\n" : "")
            }
            if (source) print stanza
        }' "$sources" >"$apt_dir/sources.list.d/${sources##*/}"
    done
    cat "$apt_dir/sources.list" "$apt_dir/sources.list.d"/* 2>/dev/null | grep -q deb-src ||
        fail "the system's apt sources (/etc/apt/sources.list*) have no deb lines to fetch from"
    say "fetching the source indexes (build-windows/apt/)"
    run "$out/logs/apt-update.log" private_apt apt-get update
    apt_updated=1
}

# The .dsc's signature, when the keyring to check it is here.
dsc_check=--require-strong-checksums
if [ -f /usr/share/keyrings/debian-keyring.gpg ]; then
    dsc_check="$dsc_check --require-valid-signature"
fi

# SOURCE: Debian's source package SOURCE, downloaded, checked and unpacked with its patches into
# build-windows/src/SOURCE; its version goes to build-windows/src/SOURCE.version last, so an
# interrupted fetch starts again.
fetch() {
    fetch_log=$out/logs/$1-fetch.log
    : >"$fetch_log"
    apt_update
    download=$apt_dir/archives/$1
    rm -rf "$download" "$out/src/$1" "$out/src/$1.new" "$out/src/$1.version"
    mkdir -p "$download"
    # As root apt downloads as the user _apt, which must be able to write the folder.
    [ "$(id -u)" -ne 0 ] || chown _apt "$download"
    (cd "$download" && run "$fetch_log" private_apt apt-get source --download-only "$1")
    dsc=$(ls "$download"/*.dsc)
    # shellcheck disable=SC2086
    run "$fetch_log" dpkg-source $dsc_check -x "$dsc" "$out/src/$1.new"
    mv "$out/src/$1.new" "$out/src/$1"
    sed -n 's/^Version: //p' "$dsc" >"$out/src/$1.version"
}

# NAME SOURCE LINUX-PACKAGE: makes sure SOURCE is unpacked; sets $src and $version.
sources_of() {
    if [ -f "$out/src/$2.version" ]; then
        version=$(cat "$out/src/$2.version")
        say "$1: Debian's $2 $version, fetched before (build-windows/src/$2)"
    else
        fetch "$2"
        version=$(cat "$out/src/$2.version")
        say "$1: fetched and checked Debian's $2 $version"
    fi
    src=$out/src/$2
    # The Linux build's own copy may lag behind the archive, which has the security fixes.
    linux=$(dpkg-query -W -f='${source:Version}' "$3" 2>/dev/null || true)
    if [ -n "$linux" ] && [ "$linux" != "$version" ]; then
        say "$1: note: the Linux build's $3 is from $2 $linux"
    fi
}

# NAME UPSTREAM-LICENCE DEBIAN-COPYRIGHT: the licence to ship, then what Debian lists of every
# part's licence (SDL2's bundled code, for one, has its own).
licence() {
    {
        cat "$2"
        printf '\n\n---- As Debian lists the copyright and licence of each part:\n\n'
        cat "$3"
    } >"$prefix/licenses/$1.txt"
}

# NAME SOURCE CMAKE-OPTIONS...: configured with our toolchain, built and installed into the prefix,
# in a build folder made anew (a changed recipe must not meet an old cache) and removed after.
cmake_lib() {
    cmake_name=$1
    cmake_src=$2
    shift 2
    build=$out/libs-build/$cmake_name
    rm -rf "$build"
    run "$log" cmake -S "$cmake_src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    run "$log" cmake --build "$build" -j "$jobs"
    run "$log" cmake --install "$build"
    rm -rf "$build"
}

build_giflib() {
    # Only the static library: the default target makes a DLL by a Linux name, then the docs.
    build=$out/libs-build/giflib
    rm -rf "$build"
    mkdir -p "$out/libs-build"
    cp -a "$src" "$build"
    run "$log" make -C "$build" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix \
        AR=x86_64-w64-mingw32-ar OFLAGS="-O2 -ffile-prefix-map=$build/=build-windows/src/giflib/" \
        libgif.a
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$build/gif_lib.h" "$prefix/include/"
    cp "$build/libgif.a" "$prefix/lib/"
    rm -rf "$build"
    licence giflib "$src/COPYING" "$src/debian/copyright"
}

build_libpng() {
    cmake_lib libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    licence libpng "$src/LICENSE" "$src/debian/copyright"
}

build_sdl2() {
    cmake_lib SDL2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    licence SDL2 "$src/LICENSE.txt" "$src/debian/copyright"
}

build_googletest() {
    cmake_lib googletest "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    licence googletest "$src/LICENSE" "$src/debian/copyright"
}

# NAME SOURCE LINUX-PACKAGE: NAME built from SOURCE, unless kept.
library() {
    if kept "$1"; then
        say "$1 $(sed -n 's/^version //p' "$prefix/stamps/$1"): kept, built before by this recipe"
        return 0
    fi
    rm -f "$prefix/stamps/$1"
    sources_of "$@"
    log=$out/logs/$1.log
    : >"$log"
    started=$(date +%s)
    "build_$(echo "$1" | tr '[:upper:]' '[:lower:]')"
    stamp_text "$version" >"$prefix/stamps/$1"
    say "$1 $version: built in $(($(date +%s) - started)) s"
}

# The licence NAME from Debian's copyright file of PACKAGE, copied only when it changed: the
# release's zip is packed again whenever one is newer.
licence_of() { # NAME PACKAGE
    cmp -s "/usr/share/doc/$2/copyright" "$prefix/licenses/$1.txt" ||
        cp "/usr/share/doc/$2/copyright" "$prefix/licenses/$1.txt"
}

# zlib is Debian's MinGW build; only its licence is ours to copy.
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
licence_of zlib libz-mingw-w64-dev
say "zlib $zlib_version: Debian's libz-mingw-w64-dev ($mingw_root/lib/libz.a)"

# CLI11 and nlohmann/json are headers alone, which the build takes from the machine's packages;
# their licences go with the programs too.
licence_of CLI11 libcli11-dev
licence_of nlohmann-json nlohmann-json3-dev

# What every program MinGW-w64 links carries of it: its C runtime start-up and winpthreads
# (mingw-w64-x86-64-dev), and libgcc and libstdc++ (GCC's runtime library exception).
licence_of mingw-w64 mingw-w64-x86-64-dev
licence_of gcc-runtime gcc-mingw-w64-base

library giflib giflib libgif-dev
library libpng libpng1.6 libpng-dev
library SDL2 libsdl2 libsdl2-dev
library googletest googletest libgtest-dev

{
    echo "zlib $zlib_version (Debian's libz-mingw-w64-dev)"
    echo "CLI11 $(dpkg-query -W -f='${Version}' libcli11-dev) (Debian's libcli11-dev)"
    echo "nlohmann-json $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)" \
        "(Debian's nlohmann-json3-dev)"
    echo "mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)" \
        "(Debian's mingw-w64-x86-64-dev: C runtime, winpthreads)"
    echo "gcc $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)" \
        "(Debian's g++-mingw-w64-x86-64-posix: libgcc, libstdc++)"
    for name in giflib libpng SDL2 googletest; do
        echo "$name $(sed -n 's/^version //p' "$prefix/stamps/$name") (Debian's source package)"
    done
} >"$prefix/versions.txt"
say "ready: build-windows/libs/ (configure with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)"
