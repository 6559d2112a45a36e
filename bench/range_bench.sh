#!/bin/sh
# A one-second range at 99 % of a file against one at 5 %, and against the ffmpeg tool's own
# seek (-ss before -i) to the same second, for the longest real files and a one-hour WMA; then
# the way each seek took (a counted pre-roll and its length, or from the start and why) and
# whether each range is the exact slice of the whole decode (bench/seek_paths.cpp).
# Usage: bench/range_bench.sh [build folder] [runs]   (needs hyperfine)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
build=${1:-build}
runs=${2:-10}
tool=$(pwd)/$build/cli/kestrova-convert
paths=$(pwd)/$build/bench/seek_paths
real=$(pwd)/../shared/media/real
work=${TMPDIR:-/tmp}/kestrova-bench
mkdir -p "$work"
cd "$work"
make_wma 3600 hour.wma

files="$work/hour.wma"
for name in dx_becky.wma ms_jeanne.wma ms_laure.wma ms_rendering.asf; do
    if [ -f "$real/$name" ]; then
        files="$files $real/$name"
    else
        echo "skipped $name: the folder of real media files is absent"
    fi
done

# The second that starts at `percent` % of the file's decoded length, in seconds.
second_at() { # file percent
    ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$1" |
        awk -v p="$2" '{ printf "%.3f", $1 * p / 100 }'
}

for f in $files; do
    early=$(second_at "$f" 5)
    late=$(second_at "$f" 99)
    echo "== $(basename "$f"): one second at $early s (5 %) and at $late s (99 %)"
    hyperfine -N --warmup 2 --runs "$runs" --export-csv "$(basename "$f").csv" \
        -n "5%" "$tool --force --start $early --end $(echo "$early + 1" | bc) $f $work/r5.wav" \
        -n "99%" "$tool --force --start $late --end $(echo "$late + 1" | bc) $f $work/r99.wav" \
        -n "ffmpeg -ss 99%" "ffmpeg -nostdin -v error -y -ss $late -i $f -t 1 $work/ss.wav" |
        grep -E "^Benchmark|Time \(mean"
    awk -F, 'NR > 1 { mean[$1] = $2 } END {
        printf "99%% / 5%%: %.2f   99%% / ffmpeg -ss: %.2f\n",
            mean["99%"] / mean["5%"], mean["99%"] / mean["ffmpeg -ss 99%"] }' "$(basename "$f").csv"
done

echo "== the way each seek takes, and whether the range is exact"
# shellcheck disable=SC2086
"$paths" $files
rm -f r5.wav r99.wav ss.wav ./*.csv
