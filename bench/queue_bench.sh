#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's queue against the command-line tool: the 24 three-minute WMA files of
# batch_bench.sh (made there, or here when missing) converted from the window (queue_bench
# convert: the window started offscreen, the folder put in its queue, Convert pressed, the whole
# process timed) against kestrova-convert -o DIR --jobs 2 and --jobs 1, and the ffmpeg tool one
# and two at a time (what two cores give this work on the machine); RUNS rounds (default 3),
# the order turned each round, medians printed. Then 10,000 files added to the queue at once:
# the window thread's longest gap and the memory a row takes.
# Usage: bench/queue_bench.sh [build folder]   (needs ffmpeg; run it under nice on a shared machine)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
build=${1:-build}
case $build in
    /*) ;;
    *) build=$(pwd)/$build ;;
esac
tool=$build/cli/kestrova-convert
bench=$build/bench/queue_bench
runs=${RUNS:-3}
work=${TMPDIR:-/tmp}/kestrova-batch-bench
[ -x "$tool" ] || { echo "no $tool: build kestrova-convert first" >&2; exit 1; }
[ -x "$bench" ] || { echo "no $bench: build queue_bench first" >&2; exit 1; }
mkdir -p "$work/in" "$work/data" "$work/cache" "$work/config"
cd "$work"
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    XDG_CONFIG_HOME="$work/config"

make_tracks in

cat >ffmpeg_one.sh <<'END'
ffmpeg -nostdin -loglevel error -y -i "$1" "out/$(basename "$1" .wma).wav"
END

# Milliseconds of wall time of one way of converting the files, into an emptied out/.
timed() {
    rm -rf out
    mkdir out
    start=$(date +%s%N)
    case $1 in
        window) "$bench" convert "$work/in" "$work/out" >window.txt 2>&1 ;;
        tool2) "$tool" -o out --jobs 2 -- in/*.wma >/dev/null 2>&1 ;;
        tool1) "$tool" -o out --jobs 1 -- in/*.wma >/dev/null 2>&1 ;;
        ffmpeg2) find in -name '*.wma' -print0 | xargs -0 -P 2 -n 1 sh ffmpeg_one.sh ;;
        ffmpeg1) find in -name '*.wma' -print0 | xargs -0 -P 1 -n 1 sh ffmpeg_one.sh ;;
    esac || { echo "failed: $1" >&2; exit 1; }
    end=$(date +%s%N)
    [ "$(find out -name '*.wav' | wc -l)" -eq 24 ] || { echo "$1 did not write 24 files" >&2; exit 1; }
    echo $(((end - start) / 1000000))
}

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

rm -f times.*
round=1
while [ "$round" -le "$runs" ]; do
    if [ "$((round % 2))" -eq 1 ]; then
        order="window tool2 tool1 ffmpeg2 ffmpeg1"
    else
        order="ffmpeg1 ffmpeg2 tool1 tool2 window"
    fi
    for way in $order; do
        ms=$(timed "$way")
        echo "$ms" >>"times.$way"
        echo "round $round: $way $ms ms"
        if [ "$way" = window ]; then
            echo "  (inside the window: $(tail -n 1 window.txt))"
        fi
    done
    round=$((round + 1))
done

window=$(median times.window)
tool2=$(median times.tool2)
tool1=$(median times.tool1)
ffmpeg2=$(median times.ffmpeg2)
ffmpeg1=$(median times.ffmpeg1)
echo "medians: window $window ms, tool --jobs 2 $tool2 ms, tool --jobs 1 $tool1 ms," \
    "ffmpeg 2 at a time $ffmpeg2 ms, 1 at a time $ffmpeg1 ms"
awk -v w="$window" -v t2="$tool2" -v t1="$tool1" -v f2="$ffmpeg2" -v f1="$ffmpeg1" 'BEGIN {
    printf "window / tool --jobs 2: %.2f (at most 1.1)\n", w / t2
    printf "one at a time / window: %.2f (at least 1.8, or 0.95 x what ffmpeg gains: %.2f)\n",
        t1 / w, 0.95 * f1 / f2
}'

# 10,000 files added at once: links to one short file.
mkdir -p many
if [ ! -e many/f09999.wma ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=f=440:r=44100:d=1" -ac 2 \
        -c:a wmav2 -b:a 128k one.wma
    n=0
    while [ "$n" -lt 10000 ]; do
        ln -f one.wma "many/f$(printf %05d "$n").wma"
        n=$((n + 1))
    done
fi
"$bench" add "$work/many"
