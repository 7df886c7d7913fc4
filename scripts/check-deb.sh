#!/bin/sh
# Checks a package that make deb built, on this machine (as root: it installs and removes it):
# lintian finds no error, the installed game run from / finds its data and saves the title,
# and dpkg -r takes away every file the package put.
# Usage: scripts/check-deb.sh build-deb/manafall_<version>_<arch>.deb
set -eu
deb=${1:?usage: scripts/check-deb.sh PACKAGE.deb}
work=$(mktemp -d)
installed=""
# A failed check takes the package away too, so the next run starts clean.
trap '[ -z "$installed" ] || dpkg -r manafall >/dev/null; rm -rf "$work"' EXIT

fail() {
    echo "check-deb: $*" >&2
    exit 1
}

# lintian's exit status also counts warnings; only errors (E:) fail here.
lintian "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
! grep -q '^E:' "$work/lintian" || fail "lintian reports errors"

dpkg -i "$deb"
installed=1
dpkg -L manafall >"$work/files"
# Root's PATH has no /usr/games; the game's folder is where the data is looked for from.
(cd / && /usr/games/manafall --headless --max-ms 10000 --snapshot-at "9500:$work/t.png") \
    2>"$work/stderr" || fail "the installed game ended with status $?"
grep -q "game data from /usr/share/manafall" "$work/stderr" || fail "no data found: $(cat "$work/stderr")"
! grep -q "no [a-z]*\.dat in" "$work/stderr" || fail "a data file is missing: $(cat "$work/stderr")"
[ -s "$work/t.png" ] || fail "no snapshot saved"

dpkg -r manafall
installed=""
# Folders that other packages share stay; a file or a folder of the package's own must not.
while IFS= read -r path; do
    if [ -e "$path" ] && ! { [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; }; then
        fail "dpkg -r left $path"
    fi
done <"$work/files"
echo "check-deb: $deb passes"
