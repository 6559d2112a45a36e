#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The sound's overview on a one-hour 44.1 kHz stereo WMA v2 file (the one conversion_bench.sh
# makes), in one run:
#   1. the whole envelope against the ffmpeg tool's decode-only run of the same file, in
#      alternating pairs (wall time of each process, ratio taken pair by pair), with the time to
#      the first batch of bins;
#   2. a reopen served from the cache, from Start to the end told on the event loop's thread;
#   3. peak resident memory of the whole envelope of a minute and of the hour.
# Usage: bench/overview_bench.sh [build folder] [pairs]   (default: build, 5; needs /usr/bin/time)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
build=${1:-build}
case $build in
/*) ;;
*) build=$(pwd)/$build ;;
esac
pairs=${2:-5}
bench=$build/bench/overview_bench
engine=$build/bench/overview_engine_bench
if [ ! -x "$bench" ] || [ ! -x "$engine" ]; then
    echo "overview_bench: build overview_bench and overview_engine_bench in $build" >&2
    exit 1
fi
work=${TMPDIR:-/tmp}/kestrova-bench
mkdir -p "$work"
cd "$work"

make_wma 3600 hour.wma
make_wma 60 minute.wma

median() { # numbers on standard input, one a line
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
        else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "== whole envelope of the hour vs ffmpeg -f null (decode only), $pairs alternating pairs"
: >pairs.txt
i=0
while [ "$i" -lt "$pairs" ]; do
    i=$((i + 1))
    /usr/bin/time -f "%e %U %S" -o theirs.time ffmpeg -nostdin -v error -i hour.wma -f null -
    /usr/bin/time -f "%e %U %S" -o ours.time "$engine" compute hour.wma >ours.out
    theirs=$(cut -d' ' -f1 theirs.time)
    ours=$(cut -d' ' -f1 ours.time)
    first=$(awk '$1 == "first_batch_ms" { print $2 }' ours.out)
    whole=$(awk '$1 == "whole_ms" { print $2 }' ours.out)
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
    cpu=$(cat ours.time theirs.time | awk '{ c[NR] = $2 + $3 } END { printf "%.3f", c[1] / c[2] }')
    echo "pair $i: envelope ${ours}s (inside: ${whole} ms, first bins at ${first} ms)," \
        "ffmpeg ${theirs}s, wall ratio $ratio, cpu ratio $cpu"
    echo "$ratio $first $ours $theirs $cpu" >>pairs.txt
done
echo "median wall ratio: $(cut -d' ' -f1 pairs.txt | median) (goal <= 1.1);" \
    "median cpu ratio: $(cut -d' ' -f5 pairs.txt | median);" \
    "median first bins: $(cut -d' ' -f2 pairs.txt | median) ms;" \
    "median envelope $(cut -d' ' -f3 pairs.txt | median)s, ffmpeg $(cut -d' ' -f4 pairs.txt | median)s"

echo "== reopen of the hour served from the cache (goal < 50 ms)"
rm -rf overview-cache
"$bench" reopen hour.wma overview-cache 7 >reopen.out
cat reopen.out
echo "median reopen: $(awk '$1 == "reopen_ms" { print $2 }' reopen.out | median) ms"
rm -rf overview-cache

echo "== peak memory of the whole envelope (maximum resident set, KiB)"
for f in minute hour; do
    /usr/bin/time -f "$f: %M KiB" "$engine" compute "$f.wma" 2>&1 >/dev/null | tail -1
done
rm -f theirs.time ours.time ours.out pairs.txt reopen.out
