#!/bin/sh
# The Windows installer end to end, under Wine in a prefix of its own (made and removed here):
# a silent install puts exactly the zip's files (and the uninstaller) in Program Files\Manafall,
# a Start-menu entry and the entry in Windows' list of programs; the installed game, run
# headless, ends in the state the Linux build ends in; a silent uninstall leaves nothing of it.
# Usage: scripts/windows-install-test.sh SETUP.exe RELEASE.zip LINUX-MANAFALL
# (make windows-test runs it on what make windows and make built).
set -eu
[ $# -eq 3 ] || {
    echo "usage: scripts/windows-install-test.sh SETUP.exe RELEASE.zip LINUX-MANAFALL" >&2
    exit 2
}
top=$(cd "$(dirname "$0")/.." && pwd)
setup=$(realpath "$1")
zip=$(realpath "$2")
linux=$(realpath "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/manafall-install-test.XXXXXX")
WINEPREFIX=$work/wine
# The uninstaller's end is told by the server's (wineserver -w): a second after the last program.
export WINEPREFIX MANAFALL_WINEPREFIX="$WINEPREFIX" MANAFALL_WINE_LINGER=1
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

failures=0
say() { echo "windows-install-test: $*"; }
fail() {
    echo "windows-install-test: FAILED: $*" >&2
    failures=$((failures + 1))
}
wine_run() { "$top/scripts/wine-run.sh" "$@"; }

drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Manafall"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Manafall.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Manafall'
# What the prefix holds outside Wine's own folder and the temporary ones, which Wine itself
# changes as it runs.
listing() {
    (cd "$drive" && find . \( -path ./windows -o -iname temp \) -prune -o -print | LC_ALL=C sort)
}
registered() { wine reg query "$key" >/dev/null 2>&1; }

# The release's files, to compare the installed ones with.
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$zip")
release=$(echo "$work"/zip/*)
expected=$( (cd "$release" && find . -type f && echo ./uninstall.exe) | LC_ALL=C sort)

# The prefix is made and booted (wine-run.sh waits for that) by a program that does nothing.
wine_run cmd /c exit 0 </dev/null >/dev/null
listing >"$work/before.txt"

say "installing $(basename "$setup") /S"
status=0
wine_run "$setup" /S </dev/null || status=$?
[ "$status" -eq 0 ] || fail "setup.exe /S ended with status $status"
if [ -d "$folder" ]; then
    printf '%s\n' "$expected" >"$work/expected.txt"
    (cd "$folder" && find . -type f) | LC_ALL=C sort >"$work/installed.txt"
    diff "$work/expected.txt" "$work/installed.txt" >"$work/differ.txt" ||
        fail "Program Files\\Manafall holds other files than the zip's and uninstall.exe:
$(cat "$work/differ.txt")"
    (cd "$release" && find . -type f) >"$work/files.txt"
    while read -r file; do
        cmp -s "$release/$file" "$folder/$file" || fail "the installed $file is not the zip's"
    done <"$work/files.txt"
else
    fail "nothing was installed in Program Files\\Manafall"
fi
[ -f "$shortcut" ] || fail "no Start-menu entry (ProgramData\\...\\Programs\\Manafall.lnk)"
if registered; then
    for value in DisplayName DisplayVersion Publisher UninstallString QuietUninstallString; do
        wine reg query "$key" /v "$value" >/dev/null 2>&1 || fail "$key has no $value"
    done
else
    fail "no $key"
fi

say "running the installed manafall.exe headless"
mkdir "$work/run"
status=0
(cd "$work/run" && wine_run 'C:\Program Files\Manafall\manafall.exe' --headless --max-ms 3000 \
    --snapshot windows.raw </dev/null) || status=$?
[ "$status" -eq 0 ] || fail "the installed manafall.exe ended with status $status, not 0"
(cd "$work/run" && "$linux" --headless --max-ms 3000 --snapshot linux.raw </dev/null) ||
    fail "the Linux build's run failed"
if [ ! -f "$work/run/windows.raw" ]; then
    fail "the installed manafall.exe wrote no snapshot"
elif ! cmp -s "$work/run/windows.raw" "$work/run/linux.raw"; then
    fail "the installed game's snapshot differs from the Linux build's:
$(cmp "$work/run/windows.raw" "$work/run/linux.raw" 2>&1 || true)"
fi

say "uninstalling"
status=0
wine_run 'C:\Program Files\Manafall\uninstall.exe' /S </dev/null || status=$?
# It runs a copy of itself and returns at once: its work is done when Wine is idle.
wineserver -w
[ "$status" -eq 0 ] || fail "uninstall.exe /S ended with status $status"
[ ! -e "$folder" ] || fail "Program Files\\Manafall is still there: $(cd "$folder" && find .)"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
! registered || fail "$key is still there"
listing >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/left.txt" ||
    fail "the prefix is not as it was before the install:
$(cat "$work/left.txt")"

if [ "$failures" -ne 0 ]; then
    say "$failures failed"
    exit 1
fi
say "passed: installed, the same snapshot as the Linux build's, uninstalled without a trace"
