#!/bin/sh
# Times kestrova-convert on a one-hour 44.1 kHz stereo WMA v2 file against the ffmpeg tool
# (the same conversion) and a decode-only run (the floor), side by side in one run; compares
# peak memory of the hour with a minute; times a one-second range near the end of the hour.
# Usage: bench/conversion_bench.sh [build folder]   (needs hyperfine and /usr/bin/time)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
build=${1:-build}
tool=$(pwd)/$build/cli/kestrova-convert
work=${TMPDIR:-/tmp}/kestrova-bench
mkdir -p "$work"
cd "$work"

make_wma 3600 hour.wma
make_wma 60 minute.wma

echo "== whole hour: kestrova-convert vs ffmpeg vs decode only"
hyperfine --warmup 1 --runs 5 --export-markdown whole.md \
    -n kestrova-convert "$tool --force hour.wma ours.wav" \
    -n ffmpeg "ffmpeg -nostdin -v error -y -i hour.wma theirs.wav" \
    -n decode-only "ffmpeg -nostdin -v error -i hour.wma -f null -"

echo "== one second near the end vs the whole hour"
hyperfine --warmup 1 --runs 5 --export-markdown range.md \
    -n range "$tool --force --start 3590 --end 3591 hour.wma range.wav" \
    -n whole "$tool --force hour.wma ours.wav"

echo "== peak memory (maximum resident set, KiB)"
for f in minute hour; do
    /usr/bin/time -f "$f: %M KiB" "$tool" --force "$f.wma" mem.wav 2>&1 | tail -1
done
cmp -s ours.wav theirs.wav && echo "ours.wav and ffmpeg's WAV: identical bytes" ||
    echo "ours.wav and ffmpeg's WAV differ (headers may differ; compare the PCM)"
rm -f ours.wav theirs.wav range.wav mem.wav
