#!/bin/sh
# What make test took: each stage, the whole, and the ten slowest tests of the builds' suites
# (from ctest's own record of each test's time).
# Usage: scripts/test-times.sh TIMES BUILD...
set -eu
times=$1
shift
echo "manafall: make test took $(($(date +%s) - $(cat "$times/start"))) s:"
awk '{ s = $NF; $NF = ""; printf "  %5d s  %s\n", s, $0 }' "$times/stages"
echo "manafall: the slowest tests:"
for build in "$@"; do
    costs=$build/Testing/Temporary/CTestCostData.txt
    [ -f "$costs" ] || continue
    # Lines "NAME RUNS SECONDS" up to the "---" before the failed ones; a name may hold spaces.
    awk -v build="$build" '/^---$/ { exit } { s = $NF; $NF = ""; $(NF - 1) = ""; print s, build ": " $0 }' \
        "$costs"
done | sort -rn | head -10 | awk '{ s = $1; $1 = ""; printf "  %7.2f s %s\n", s, $0 }'
