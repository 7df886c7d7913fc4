#!/bin/sh
# Removes the files that make install put, as CMake listed them in MANIFEST, each under DESTDIR
# when that is set, and says what it removed; when none of them is there (another DESTDIR, or
# removed already), it says so and fails. The folders stay, since others may share them.
# Usage: DESTDIR=... scripts/uninstall.sh MANIFEST
set -eu
manifest=$1
if [ ! -f "$manifest" ]; then
    echo "manafall: no $manifest, the list of what make install put" \
        "(nothing installed from here, or make clean removed it): nothing to remove" >&2
    exit 1
fi
destdir=${DESTDIR:-}
listed=0
removed=0
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    listed=$((listed + 1))
    if [ -e "$destdir$file" ] || [ -L "$destdir$file" ]; then
        rm -f -- "$destdir$file"
        removed=$((removed + 1))
    fi
done <"$manifest"
where=${destdir:+ under DESTDIR $destdir}
if [ "$removed" -eq 0 ]; then
    echo "manafall: none of the $listed files that make install put is there$where" \
        "(was it installed with another DESTDIR?): nothing removed" >&2
    exit 1
fi
echo "manafall: removed $removed of the $listed files that make install put$where"
