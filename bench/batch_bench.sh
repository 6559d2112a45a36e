#!/bin/sh
# Times a batch of 24 three-minute WMA v2 files (128 kb/s, 44.1 kHz stereo) converted by
# kestrova-convert with two workers against one worker, and against the ffmpeg tool run two at a
# time; the pairs run side by side in one run, alternating which goes first, RUNS times (default
# 5), and the ratios are the medians of the pairs'. Then the peak resident memory of one and of
# two workers. The files are made once and kept in the work folder.
# Usage: bench/batch_bench.sh [build folder]   (needs ffmpeg and /usr/bin/time; run it under nice
# on a shared machine)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
case $build in
    /*) ;;
    *) build=$(pwd)/$build ;;
esac
tool=$build/cli/kestrova-convert
runs=${RUNS:-5}
work=${TMPDIR:-/tmp}/kestrova-batch-bench
[ -x "$tool" ] || { echo "no $tool: build kestrova-convert first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (the 'time' package)" >&2; exit 1; }
mkdir -p "$work/in"
cd "$work"

# Half the files a tone, half noise, each its own.
i=1
while [ "$i" -le 24 ]; do
    file=in/track$(printf %02d "$i").wma
    if [ "$((i % 2))" -eq 0 ]; then
        source="sine=f=$((200 + 37 * i)):r=44100:d=180"
    else
        source="anoisesrc=c=pink:r=44100:a=0.3:s=$i:d=180"
    fi
    [ -s "$file" ] || ffmpeg -nostdin -loglevel error -y -f lavfi -i "$source" -ac 2 \
        -c:a wmav2 -b:a 128k "$file"
    i=$((i + 1))
done

# Milliseconds of wall time the command takes, the output folder emptied before.
timed() {
    rm -rf out
    mkdir out
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

ours() { # jobs
    "$tool" -o out --jobs "$1" -- in/*.wma
}

ffmpeg_two_at_a_time() {
    # shellcheck disable=SC2016 # expanded by the inner shell
    printf '%s\n' in/*.wma | xargs -P 2 -n 1 sh -c \
        'ffmpeg -nostdin -loglevel error -y -i "$1" "out/$(basename "$1" .wma).wav"' _
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
        else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { # a b
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'
}

: >speedup.txt
: >versus_ffmpeg.txt
run=1
while [ "$run" -le "$runs" ]; do
    if [ "$((run % 2))" -eq 1 ]; then
        two=$(timed ours 2)
        one=$(timed ours 1)
        theirs=$(timed ffmpeg_two_at_a_time)
        two_again=$(timed ours 2)
    else
        one=$(timed ours 1)
        two=$(timed ours 2)
        two_again=$(timed ours 2)
        theirs=$(timed ffmpeg_two_at_a_time)
    fi
    echo "run $run: --jobs 1 ${one} ms, --jobs 2 ${two} ms; ffmpeg x2 ${theirs} ms," \
        "--jobs 2 ${two_again} ms"
    ratio "$one" "$two" >>speedup.txt
    ratio "$two_again" "$theirs" >>versus_ffmpeg.txt
    run=$((run + 1))
done
echo "speed-up of --jobs 2 over --jobs 1 (median of $runs): $(median <speedup.txt)"
echo "--jobs 2 time / ffmpeg two at a time (median of $runs): $(median <versus_ffmpeg.txt)"

for jobs in 1 2; do
    rm -rf out
    /usr/bin/time -f "%M" -o rss.txt "$tool" -o out --jobs "$jobs" -- in/*.wma 2>/dev/null
    echo "peak resident memory, --jobs $jobs: $(cat rss.txt) KiB"
done
rm -rf out rss.txt speedup.txt versus_ffmpeg.txt
