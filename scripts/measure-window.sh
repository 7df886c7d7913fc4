#!/bin/sh
# Measures the window host as a player runs it: the CPU it takes while idle on the title and
# in the map explorer (all threads, 20 s each), and how closely the quit sequence keeps real
# time. Needs a display: it starts its own Xvfb (package xvfb) when DISPLAY is not set.
# Usage: scripts/measure-window.sh [path/to/manafall] [seconds]
set -eu
bin=${1:-build/manafall}
seconds=${2:-20}
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ]; then
    # Xvfb takes a free display and writes its number once it is ready.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    i=0
    until [ -s "$work/display" ]; do
        if [ $i -ge 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            echo "measure-window: Xvfb gave no display number" >&2
            exit 1
        fi
        sleep 0.1
        i=$((i + 1))
    done
    export DISPLAY=":$(cat "$work/display")"
fi

# The CPU ticks (user + system, every thread) of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# idle NAME KEYS: CPU share over $seconds once the run has settled (2 s after its last key).
idle() {
    "$bin" --keys "$2" --max-ms $(( (seconds + 5) * 1000 )) 2>/dev/null &
    pid=$!
    sleep 3
    a=$(ticks $pid)
    sleep "$seconds"
    b=$(ticks $pid)
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "$1: $(( (b - a) * 10000 / (hz * seconds) ))" | sed 's/\(..\)$/.\1% of one core/'
}

idle "idle on the title (intro skipped)" "@100:esc"
idle "idle in the map explorer" "@100:esc,@300:enter"

# The quit sequence: real time from the confirming key to the end against its virtual time.
start=$(date +%s%N)
"$bin" --keys @100:esc,@1000:right,right,enter --trace "$work/t.txt" 2>/dev/null || true
end=$(date +%s%N)
awk -v real_ns=$((end - start)) '
    / key 13$/ && !k { k = $1 }
    / exit / { e = $1 }
    END {
        v = e / 1e6; q = (e - k) / 1e6
        printf "whole run: %.3f s real for %.3f s virtual (%+.2f%%); quit sequence %.3f s virtual\n",
               real_ns / 1e9, v, (real_ns / 1e9 - v) / v * 100, q
    }' "$work/t.txt"
