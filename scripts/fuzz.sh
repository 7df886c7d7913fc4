#!/bin/sh
# Runs every fuzz target for SECONDS (default 600) each, from the committed seeds, under
# AddressSanitizer and UndefinedBehaviorSanitizer, up to JOBS targets at a time (default 2).
# Findings go to build-fuzz/findings/ and make the run fail.
# Usage: scripts/fuzz.sh [SECONDS] [JOBS]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-2}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMANAFALL_FUZZ=ON >/dev/null
targets="records explorer pages keys config sheet tiled"
cmake --build build-fuzz -j "$jobs" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
mkdir -p build-fuzz/findings
rm -f build-fuzz/*.failed
# The files the targets write go here, not to /tmp.
rm -rf build-fuzz/tmp
mkdir -p build-fuzz/tmp
TMPDIR=$PWD/build-fuzz/tmp
export TMPDIR

run_one() {
    t=$1
    # A scratch copy of the seeds: what a run learns stays out of the tree.
    work=build-fuzz/corpus/$t
    mkdir -p "$work"
    cp tests/fuzz/corpus/$t/* "$work"/
    if ! build-fuzz/tests/fuzz/fuzz_$t -max_total_time="$seconds" -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/findings/$t- -print_final_stats=1 "$work" \
        >build-fuzz/fuzz_$t.log 2>&1; then
        touch build-fuzz/$t.failed
    fi
}

# Each target is one process; start them in groups of JOBS.
running=0
for t in $targets; do
    echo "fuzz_$t: $seconds s"
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

status=0
for t in $targets; do
    if [ -e build-fuzz/$t.failed ]; then
        echo "fuzz_$t found a fault: see build-fuzz/fuzz_$t.log and build-fuzz/findings/" >&2
        tail -30 build-fuzz/fuzz_$t.log >&2
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' build-fuzz/fuzz_$t.log)
    echo "fuzz_$t: ${runs:-no} runs in $seconds s"
done
exit $status
