#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The overview's zoom, in one run:
#   1. zoom and scroll frames at the levels the bins of a one-hour envelope draw (wall clock and
#      the CPU time of the window's thread, which the machine's other work does not lengthen);
#   2. 1-second views at random places of the one-hour WMA (the one conversion_bench.sh makes)
#      and of the four longest files of ../shared/media/real, from the key press to the samples
#      drawn, each beside the ffmpeg tool decoding the same second (-ss before -i, wall time);
#   3. the longest the window's thread stood still, and the memory the zoomed views added.
# Usage: bench/zoom_bench.sh [build folder] [views per file]   (default: build, 10)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
root=$(pwd)
build=${1:-build}
case $build in
/*) ;;
*) build=$root/$build ;;
esac
views=${2:-10}
bench=$build/bench/zoom_bench
if [ ! -x "$bench" ]; then
    echo "zoom_bench: build zoom_bench in $build" >&2
    exit 1
fi
work=${TMPDIR:-/tmp}/kestrova-bench
mkdir -p "$work"
make_wma 3600 "$work/hour.wma"

set -- "$work/hour.wma"
real=$root/../shared/media/real
if [ -d "$real" ]; then
    # The four longest by the container's duration.
    longest=$(for f in "$real"/*; do
        d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null || true)
        case $d in '' | N/A) ;; *) echo "$d $f" ;; esac
    done | sort -rn | head -n 4 | cut -d' ' -f2-)
    for f in $longest; do
        set -- "$@" "$f"
    done
else
    echo "zoom_bench: $real is not there; the one-hour file only" >&2
fi

out=$work/zoom_bench.txt
QT_QPA_PLATFORM=offscreen "$bench" --views "$views" "$@" 2>/dev/null >"$out"
grep -v '^view:' "$out"
echo "== 1-second views: key press to samples drawn | ffmpeg -ss X -i FILE -t 1 -f null -"
grep '^view:' "$out" | while read -r _ file _ at _ state ms _; do
    at=${at%s:}
    start=$(date +%s%N)
    ffmpeg -nostdin -v error -ss "$at" -i "$file" -t 1 -f null - 2>/dev/null || true
    end=$(date +%s%N)
    tool=$(((end - start) / 1000000))
    printf "%s at %s s: %s %s ms | ffmpeg %s ms\n" "$(basename "$file")" "$at" "$state" "$ms" "$tool"
done
echo "== per file"
grep '^view:' "$out" | while read -r _ file _ _ _ state ms _; do
    echo "$(basename "$file") $state $ms"
done | awk '{ n[$1]++; s[$1] += $3; if ($3 > m[$1]) m[$1] = $3; if ($2 != "drawn-in") bad[$1]++ }
    END { for (f in n) printf "%s: %d views, key press to samples mean %.1f ms, worst %.1f ms, %d not drawn\n",
          f, n[f], s[f] / n[f], m[f], bad[f] }'
