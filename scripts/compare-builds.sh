#!/bin/sh
# Runs two builds of the game headless with the same arguments and compares every byte they
# write: traces, raw and PNG snapshots, GIF recordings, recorded keys, standard output and error,
# exit statuses, and the data files each build made. Then a key file that one build recorded is
# replayed on the other, which must reach the same end (trace, state and keys). Any two builds:
# another compiler, another machine under its emulator (qemu-aarch64, Wine), another release.
# Each build runs from its own folder with a copy of its own data files, under outputs named
# alike, so nothing but the build tells the runs apart.
# Usage: scripts/compare-builds.sh [-a PREFIX] [-b PREFIX] [-k DIR] BIN_A BIN_B
#   -a, -b PREFIX: a command that runs BIN_A, BIN_B (split at spaces), such as
#                  scripts/arm64-run.sh or scripts/wine-run.sh; the runs start in folders of
#                  their own, so a path among its arguments must be absolute
#   BIN_A, BIN_B: the programs, each with the data files its build made (menu.dat, tile.dat,
#                 maps.dat) beside it
#   -k DIR: keep every output in DIR (by default they go to a temporary folder, removed after)
# Exit status: 0 all the same, 1 some file differs (each one is named), 2 unusable arguments.
set -eu
usage() {
    echo "usage: scripts/compare-builds.sh [-a PREFIX] [-b PREFIX] [-k DIR] BIN_A BIN_B" >&2
    exit 2
}
prefix_a=""
prefix_b=""
keep=""
while getopts a:b:k: option; do
    case $option in
    a) prefix_a=$OPTARG ;;
    b) prefix_b=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || usage
for bin in "$1" "$2"; do
    [ -f "$bin" ] || {
        echo "compare-builds: no program $bin" >&2
        exit 2
    }
done
absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
bin_a=$(absolute "$1")
bin_b=$(absolute "$2")
# The runs start in folders of their own: a prefix's program named by a path is found from here.
runner() { # PREFIX
    [ -n "$1" ] || return 0
    program=${1%% *}
    case $program in
    */*) [ -f "$program" ] && program=$(absolute "$program") ;;
    esac
    command -v "$program" >/dev/null 2>&1 || {
        echo "compare-builds: cannot run $program" >&2
        exit 2
    }
    case $1 in
    *" "*) echo "$program ${1#* }" ;;
    *) echo "$program" ;;
    esac
}
prefix_a=$(runner "$prefix_a")
prefix_b=$(runner "$prefix_b")

if [ -n "$keep" ]; then
    rm -rf "$keep"
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

# The runs, one a line: NAME, the moments of the snapshots (each written raw and as PNG), and the
# run's own options. Every run also writes its trace, a GIF, its keys and its end state.
runs() {
    for clock in 0 1 77 1234 86399 4294967295; do
        echo "intro-clock-$clock|300 1500 4000 6500 8500 9000 14000|--clock $clock --max-ms 15000"
    done
    echo "story|20000 60000 100000 140000 180000 199999|--max-ms 200000"
    echo "explorer|9000 10000 10500 11000 12000|--max-ms 14000" \
        "--keys @9000:enter,@10000:right,right,down,down,left,up"
    echo "vanilla|3000 9000 12000 16000|--vanilla --clock 31337 --max-ms 20000" \
        "--keys @9000:enter,@10000:right,right,right,down,down,down,left,up,up"
    # A key cutting the intro short, characters with no meaning, the menu's middle entry (which
    # does nothing) and its ends, the letters that act as arrows (by name and by code), more keys
    # at once than the keyboard's 15-key buffer holds, and Enter ending the explorer.
    echo "odd-keys|100 3000 9300 9800 12000 16000 24000|--clock 4660 --max-ms 60000" \
        "--keys @0:x,#1,#255,~,@9000:left,left,right,@9200:space,@9300:right,right" \
        "--keys @9400:right,@9500:left,left,left,left,@9700:space,@11000:H,K,M,P,P,P,M,M" \
        "--keys @13000:up,up,up,up,up,up,up,up,up,up,up,up,up,up,up,up,up,up,up,up" \
        "--keys @16000:#72,@16001:esc,@18000:K,@24000:enter"
    # The quit sequence: its sweep, the fade and text mode.
    echo "quit|9400 9800 10500|--clock 99 --keys @9000:right,right,@9300:enter"
}

# SIDE PREFIX BIN: every run of one build, in WORK/SIDE/NAME/.
run_side() {
    side=$work/$1
    prefix=$2
    bin=$3
    mkdir -p "$side/data"
    # No config file of the user's: an empty one of the run's own.
    : >"$side/empty.conf"
    for file in menu.dat tile.dat maps.dat; do
        [ -f "$(dirname "$bin")/$file" ] || {
            echo "compare-builds: no $file beside $bin" >&2
            return 1
        }
        cp "$(dirname "$bin")/$file" "$side/data/"
    done
    runs | while IFS='|' read -r name moments options; do
        mkdir "$side/$name"
        shots=""
        for ms in $moments; do
            shots="$shots --snapshot-at $ms:at-$ms.raw --snapshot-at $ms:at-$ms.png"
        done
        # shellcheck disable=SC2086
        (cd "$side/$name" && $prefix "$bin" --headless --config ../empty.conf --data ../data \
            --trace trace.txt --record run.gif --record-keys keys.txt --snapshot end.raw \
            --snapshot-at 1000000000:end.png $shots $options >stdout.txt 2>stderr.txt ||
            echo $? >status.txt)
        [ -f "$side/$name/status.txt" ] || echo 0 >"$side/$name/status.txt"
    done
}

# SIDE PREFIX BIN FROM: the keys that the other build recorded in its odd-keys and explorer runs,
# replayed on this one from the key file alone.
replay_side() {
    for name in odd-keys explorer; do
        dir=$work/$1/replay-$name
        mkdir "$dir"
        cp "$work/$4/$name/keys.txt" "$dir/recorded.txt" 2>/dev/null || : >"$dir/recorded.txt"
        # shellcheck disable=SC2086
        (cd "$dir" && $2 "$3" --headless --config ../empty.conf --data ../data \
            --keys-file recorded.txt --trace trace.txt --record-keys keys.txt --snapshot end.raw \
            >stdout.txt 2>stderr.txt || echo $? >status.txt)
        [ -f "$dir/status.txt" ] || echo 0 >"$dir/status.txt"
    done
}

started=$(date +%s)
run_side a "$prefix_a" "$bin_a" &
pid_a=$!
run_side b "$prefix_b" "$bin_b" &
pid_b=$!
wait $pid_a
wait $pid_b
replay_side a "$prefix_a" "$bin_a" b &
pid_a=$!
replay_side b "$prefix_b" "$bin_b" a &
pid_b=$!
wait $pid_a
wait $pid_b

# Every file of either side against the same file of the other; a replay on one side against the
# other side's run that recorded its keys.
files=0
bytes=0
differ=0
same() { # FILE-A FILE-B
    files=$((files + 1))
    if [ -f "$1" ] && [ -f "$2" ] && cmp -s "$1" "$2"; then
        bytes=$((bytes + $(wc -c <"$1")))
    else
        differ=$((differ + 1))
        echo "compare-builds: differs: ${1#"$work"/} ${2#"$work"/}"
    fi
}
(cd "$work" && find a b -type f | sed 's|^[ab]/||' | grep -v '^replay-' | sort -u) \
    >"$work/files.txt"
while read -r file; do
    same "$work/a/$file" "$work/b/$file"
done <"$work/files.txt"
for name in odd-keys explorer; do
    for file in trace.txt end.raw keys.txt status.txt; do
        same "$work/a/replay-$name/$file" "$work/b/$name/$file"
        same "$work/b/replay-$name/$file" "$work/a/$name/$file"
    done
done
echo "compare-builds: $files files, $bytes bytes the same, $differ differing" \
    "($(($(date +%s) - started)) s; A: ${prefix_a:+$prefix_a }$bin_a," \
    "B: ${prefix_b:+$prefix_b }$bin_b)"
[ "$differ" -eq 0 ]
