#!/bin/sh
# Checks that the C++ sources are laid out as .clang-format says and names each file that is
# not. The sources are the .cpp and .h files git knows in the program's folders: tracked, or
# new and not ignored, since new files are the likeliest to be off. A missing folder is skipped.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    echo "manafall: the format check needs clang-format (scripts/install-deps.sh check)" >&2
    exit 1
fi
folders=""
for d in app display files explorer font host tiles title tools tests bench; do
    if [ -d "$d" ]; then folders="$folders $d"; fi
done
# shellcheck disable=SC2086
files=$(git ls-files --cached --others --exclude-standard -- $folders | grep -E '\.(cpp|h)$' |
    while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done)
if out=$(echo "$files" | xargs -r clang-format --dry-run --Werror 2>&1); then
    exit 0
fi
bad=$(echo "$out" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' |
    sort -u)
if [ -z "$bad" ]; then
    echo "$out" >&2
    exit 1
fi
echo "manafall: not laid out as .clang-format says (clang-format -i FILE lays it out):" >&2
echo "$bad" | sed 's/^/  /' >&2
exit 1
