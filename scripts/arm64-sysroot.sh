#!/bin/sh
# Makes, once, the 64-bit ARM sysroot that the arm64 build compiles against and runs in: Debian's
# own arm64 packages of the libraries the game, its tests and its benchmarks link (and the
# packages those need), unpacked into build-arm64/sysroot/, with a dpkg database of them in
# build-arm64/dpkg/ that only the package's dependency search reads. Output of each step goes to
# build-arm64/logs/.
# The sysroot is kept while its stamp (build-arm64/sysroot.stamp) says it was made of these
# packages into this folder by this script; a changed script makes it again from the packages
# kept in build-arm64/apt/archives/, downloading only those it lacks. A newer Debian version (a
# security update) is fetched only once build-arm64/apt/ is removed.
# Usage: scripts/arm64-sysroot.sh
#
# The packages come through an apt set-up of our own in build-arm64/apt/ (APT_CONFIG): the
# system's settings and deb sources with their keyrings, but its own lists, cache and state, an
# empty status (nothing installed, so apt resolves every package needed) and arm64 as its only
# architecture. The system's apt and dpkg are only read: dpkg learns no foreign architecture, and
# no package is installed. What holds: apt checks each suite's InRelease signature against the
# keyring that the system's source names, the Packages index against the SHA-256 in InRelease,
# and each downloaded .deb (and each one kept from before) against the SHA-256 in the index.
set -eu
cd "$(dirname "$0")/.."
top=$PWD
out=$top/build-arm64
apt_dir=$out/apt
sysroot=$out/sysroot
dpkg_dir=$out/dpkg
stamp=$out/sysroot.stamp
# What the build links, its tests and benchmarks included, and the C and C++ libraries.
packages="libsdl2-dev libx11-dev libpng-dev libgif-dev zlib1g-dev libgtest-dev libgmock-dev
libbenchmark-dev libcli11-dev nlohmann-json3-dev libc6-dev libstdc++-12-dev"

say() { echo "manafall: arm64-sysroot: $*"; }
fail() {
    echo "manafall: arm64-sysroot: $*" >&2
    exit 1
}

for tool in apt-get dpkg-deb gpgv aarch64-linux-gnu-g++ qemu-aarch64; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is missing: scripts/install-deps.sh arm64 installs it"
done

mkdir -p "$out/logs"
# Two runs at once would unpack into one folder: the second waits.
exec 9>"$out/arm64-sysroot.lock"
if ! flock -n 9; then
    say "waiting for the other arm64-sysroot run to finish"
    flock 9
fi

recipe=$(sha256sum <scripts/arm64-sysroot.sh | cut -c1-16)
stamp_text() {
    printf 'recipe %s\nsysroot %s\npackages %s\n' "$recipe" "$sysroot" \
        "$(echo "$packages" | tr '\n' ' ')"
}
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(stamp_text)" ] && [ -d "$sysroot" ]; then
    say "kept, made before by this script ($(wc -l <"$out/packages.txt") packages," \
        "build-arm64/sysroot)"
    exit 0
fi
rm -f "$stamp"
started=$(date +%s)

# LOG COMMAND...: COMMAND's output goes to LOG, and its end is shown when it fails.
run() {
    run_log=$1
    shift
    if ! "$@" >>"$run_log" 2>&1; then
        tail -n 25 "$run_log" >&2
        fail "failed: $* (all of its output: ${run_log#"$top"/})"
    fi
}

# The apt set-up: the system's settings first (a proxy, say), then ours over them; the system's
# hooks after an update or a dpkg run are dropped, since they refresh the system's caches.
mkdir -p "$apt_dir/archives/partial" "$apt_dir/cache" \
    "$apt_dir/parts" "$apt_dir/preferences.d" "$apt_dir/log"
: >"$apt_dir/status"
cat >"$apt_dir/apt.conf" <<EOF
// The arm64 sysroot's own apt (scripts/arm64-sysroot.sh): made anew at each run.
$([ ! -f /etc/apt/apt.conf ] || echo '#include "/etc/apt/apt.conf";')
#include "/etc/apt/apt.conf.d/";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
#clear DPkg::Pre-Invoke;
#clear DPkg::Post-Invoke;
#clear DPkg::Pre-Install-Pkgs;
Dir::Etc::Main "/dev/null";
Dir::Etc::Parts "$apt_dir/parts";
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::State "$apt_dir/state";
Dir::State::Lists "$apt_dir/state/lists";
Dir::State::status "$apt_dir/status";
Dir::Cache "$apt_dir/cache";
Dir::Cache::Archives "$apt_dir/archives";
Dir::Log "$apt_dir/log";
APT::Architecture "arm64";
#clear APT::Architectures;
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
APT::Install-Suggests "false";
// Packages only: no source, translation or AppStream indexes.
Acquire::IndexTargets::deb-src::Sources::DefaultEnabled "false";
Acquire::IndexTargets::deb::DEP-11::DefaultEnabled "false";
Acquire::Languages "none";
// Whatever the system allows, nothing unsigned or unchecked comes in.
Acquire::AllowInsecureRepositories "false";
Acquire::AllowDowngradeToInsecureRepositories "false";
Acquire::AllowWeakRepositories "false";
APT::Get::AllowUnauthenticated "false";
EOF
APT_CONFIG=$apt_dir/apt.conf
export APT_CONFIG

# The system's sources, copied as they are (deb822 stanzas keep their Signed-By keyrings), and
# their indexes fetched, once: build-arm64/apt/updated says they were.
if [ ! -f "$apt_dir/updated" ]; then
    rm -rf "$apt_dir/sources.list.d" "$apt_dir/state/lists"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial"
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list >"$apt_dir/sources.list" 2>/dev/null ||
        true
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ ! -f "$sources" ] || cp "$sources" "$apt_dir/sources.list.d/"
    done
    say "fetching the package indexes for arm64 (build-arm64/apt/)"
    : >"$out/logs/apt-update.log"
    run "$out/logs/apt-update.log" apt-get update
    # Of a source that it could not fetch or check, apt says only a warning, and goes on.
    failed='^E:|^W: (GPG error|Failed to fetch|Some index files failed)'
    if grep -Eq "$failed" "$out/logs/apt-update.log"; then
        grep -E "$failed" "$out/logs/apt-update.log" >&2
        fail "a source could not be fetched or checked (build-arm64/logs/apt-update.log)"
    fi
    touch "$apt_dir/updated"
else
    say "the package indexes fetched before (build-arm64/apt/)"
fi

# The packages as apt resolves them on an empty system, each NAME VERSION ARCH; then each one not
# kept already is downloaded and checked.
: >"$out/logs/apt-install.log"
# shellcheck disable=SC2086
run "$out/logs/apt-install.log" apt-get install --simulate $packages
sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) [^[]*\[\([a-z0-9]*\)\]).*$/\1 \2 \3/p' \
    "$out/logs/apt-install.log" | sort >"$out/packages.new"
if [ ! -s "$out/packages.new" ] ||
    [ "$(grep -c '^Inst ' "$out/logs/apt-install.log")" -ne "$(wc -l <"$out/packages.new")" ]; then
    fail "apt's list of packages could not be read (build-arm64/logs/apt-install.log)"
fi

# Each package's SHA-256 as the index that apt checked gives it, NAME VERSION ARCH SHA256; apt
# checks what it downloads, but takes a package kept from before by its size alone, so those are
# checked here, before and after the download.
: >"$out/logs/apt-show.log"
# shellcheck disable=SC2046
run "$out/logs/apt-show.log" apt-cache show $(awk '{ print $1 "=" $2 }' "$out/packages.new")
awk '/^Package:/ { p = $2 } /^Version:/ { v = $2 } /^Architecture:/ { a = $2 }
    /^SHA256:/ { print p, v, a, $2 }' "$out/logs/apt-show.log" | sort -u >"$out/sha256.txt"
if [ "$(cut -d' ' -f1-3 "$out/sha256.txt")" != "$(cat "$out/packages.new")" ]; then
    fail "apt's index gives no single SHA-256 for each package (build-arm64/logs/apt-show.log)"
fi
deb_of() { # NAME VERSION ARCH: the file apt keeps the package in
    echo "$apt_dir/archives/${1}_$(echo "$2" | sed 's/:/%3a/')_$3.deb"
}
# Takes away each kept package that is not the index's, and says how many are not.
unchecked() {
    while read -r name version arch sum; do
        deb=$(deb_of "$name" "$version" "$arch")
        [ -f "$deb" ] || continue
        if [ "$(sha256sum <"$deb" | cut -d' ' -f1)" != "$sum" ]; then
            rm -f "$deb"
            echo "$name"
        fi
    done <"$out/sha256.txt" | wc -l
}
spoilt=$(unchecked)
[ "$spoilt" -eq 0 ] || say "kept from before but not the index's: $spoilt packages, fetched again"
# As root apt downloads as the user _apt, which must be able to write the folder.
[ "$(id -u)" -ne 0 ] || chown _apt "$apt_dir/archives/partial"
# shellcheck disable=SC2086
run "$out/logs/apt-install.log" apt-get install --download-only --yes $packages
[ "$(unchecked)" -eq 0 ] || fail "a package downloaded is not the index's"
downloaded=$(grep -c '^Get:' "$out/logs/apt-install.log" || true)
say "$(wc -l <"$out/packages.new") packages resolved, $downloaded downloaded, each one checked"

# Each package unpacked, and entered in the dpkg database that the package build reads: its
# control fields as installed, its file list as the paths in the sysroot, its shlibs and
# symbols files. Multi-Arch: same packages' files are named PACKAGE:arm64 there, as dpkg names
# them.
rm -rf "$sysroot.new" "$dpkg_dir.new"
mkdir -p "$sysroot.new" "$dpkg_dir.new/info" "$dpkg_dir.new/updates" "$dpkg_dir.new/triggers"
echo 1 >"$dpkg_dir.new/info/format"
printf '%s\narm64\n' "$(dpkg --print-architecture)" >"$dpkg_dir.new/arch"
: >"$dpkg_dir.new/available"
control=$out/control.tmp
while read -r name version arch; do
    deb=$(deb_of "$name" "$version" "$arch")
    [ -f "$deb" ] || fail "$name $version: no ${deb#"$top"/} after the download"
    fields=$(dpkg-deb -f "$deb")
    printf '%s\nStatus: install ok installed\n\n' "$fields" >>"$dpkg_dir.new/status"
    info=$name
    if printf '%s\n' "$fields" | grep -qx 'Multi-Arch: same'; then
        info=$name:$arch
    fi
    # dpkg-deb -X lists what it unpacks: ./, ./usr/, ./usr/lib/...
    list=$dpkg_dir.new/info/$info.list
    dpkg-deb -X "$deb" "$sysroot.new" >"$list.new" ||
        fail "$name $version: cannot unpack ${deb#"$top"/}"
    sed -e 's|^\.||' -e 's|/$||' -e "s|^|$sysroot|" "$list.new" >"$list"
    rm "$list.new"
    rm -rf "$control"
    dpkg-deb -e "$deb" "$control"
    for file in shlibs symbols; do
        [ ! -f "$control/$file" ] || cp "$control/$file" "$dpkg_dir.new/info/$info.$file"
    done
done <"$out/packages.new"
rm -rf "$control"

# Absolute links point into this machine's own root: each is made relative, within the sysroot.
find "$sysroot.new" -type l | while read -r link; do
    target=$(readlink "$link")
    case $target in
    /*)
        ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$sysroot.new$target")" "$link"
        ;;
    esac
done
# The loader under qemu looks for /etc/ld.so.cache in the sysroot, then on this machine: an empty
# one sends it to the sysroot's library folders, never to this machine's cache.
: >"$sysroot.new/etc/ld.so.cache"

rm -rf "$sysroot" "$dpkg_dir"
mv "$sysroot.new" "$sysroot"
mv "$dpkg_dir.new" "$dpkg_dir"
mv "$out/packages.new" "$out/packages.txt"
stamp_text >"$stamp"
say "ready in $(($(date +%s) - started)) s: build-arm64/sysroot ($(du -sm "$sysroot" | cut -f1)" \
    "MB; configure with -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)"
