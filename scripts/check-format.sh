#!/bin/sh
# Checks that the sources are laid out as .clang-format says and names each file that is not:
# the .cpp and .h files in the program's folders, the page's scripts (host/web) with the service
# worker's template, and these scripts' own JavaScript. The files are those git knows: tracked,
# or new and not ignored, since new files are the likeliest to be off. A missing folder is skipped.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
    echo "manafall: the format check needs clang-format (scripts/install-deps.sh check)" >&2
    exit 1
fi
folders=""
for d in app display files explorer font host pc tiles title tools tests bench; do
    if [ -d "$d" ]; then folders="$folders $d"; fi
done
known() {
    # shellcheck disable=SC2086
    git ls-files --cached --others --exclude-standard -- "$@" |
        while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done
}
# shellcheck disable=SC2086
files=$(known $folders | grep -E '\.(cpp|h)$' || true)
files="$files
$(known host/web scripts | grep -E '\.(js|mjs)$' || true)"
bad=""
if ! out=$(echo "$files" | grep . | xargs -r clang-format --dry-run --Werror 2>&1); then
    bad=$(echo "$out" |
        sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
    if [ -z "$bad" ]; then
        echo "$out" >&2
        exit 1
    fi
fi
# A template the build fills in (sw.js.in) is laid out as the script it becomes.
templates=""
for f in $(known host/web | grep -E '\.js\.in$' || true); do
    if out=$(clang-format --dry-run --Werror --assume-filename="${f%.in}" <"$f" 2>&1); then
        continue
    fi
    if ! echo "$out" | grep -q 'error: code should be clang-formatted'; then
        echo "$out" >&2
        exit 1
    fi
    bad="$bad
$f"
    templates="$templates
  clang-format --assume-filename=${f%.in} <$f >$f.new && mv $f.new $f"
done
bad=$(echo "$bad" | grep . || true)
[ -z "$bad" ] && exit 0
echo "manafall: not laid out as .clang-format says (clang-format -i FILE lays it out):" >&2
echo "$bad" | sed 's/^/  /' >&2
if [ -n "$templates" ]; then
    echo "a template is laid out as the script it becomes:$templates" >&2
fi
exit 1
