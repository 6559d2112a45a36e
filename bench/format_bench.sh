#!/bin/sh
# The output format choice against the ffmpeg tool doing the same, side by side in one run:
# the default conversion of the one-hour WMA (unchanged, no dither), 44.1 to 48 kHz 24-bit with
# the SoX resampler at the same precision (28 bits), and RF64: a conversion past 4 GiB against
# the time of the same sound's WAV bytes per second (a 3.5 GiB conversion that stays RIFF).
# Usage: bench/format_bench.sh [build folder] [folder for the RF64 outputs]
#   (needs hyperfine and /usr/bin/time; a tmpfs such as /dev/shm for the 9 GB of RF64 outputs
#   takes the disk's own swings out of that comparison)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
build=${1:-build}
big=${2:-${TMPDIR:-/tmp}/kestrova-bench}
tool=$(pwd)/$build/cli/kestrova-convert
work=${TMPDIR:-/tmp}/kestrova-bench
mkdir -p "$work"
cd "$work"

make_wma 3600 hour.wma

echo "== default conversion of the hour: kestrova-convert vs ffmpeg"
hyperfine --warmup 1 --runs 4 --export-markdown format-default.md \
    -n kestrova-convert "$tool --force hour.wma ours.wav" \
    -n ffmpeg "ffmpeg -nostdin -v error -y -i hour.wma theirs.wav"

echo "== 44.1 -> 48 kHz 24-bit, SoX resampler at 28 bits"
hyperfine --warmup 1 --runs 4 --export-markdown format-48k24.md \
    -n kestrova-convert "$tool --force --rate 48000 --bits 24 hour.wma ours48.wav" \
    -n ffmpeg "ffmpeg -nostdin -v error -y -i hour.wma -af aresample=resampler=soxr:precision=28 -ar 48000 -c:a pcm_s24le theirs48.wav"

echo "== peak memory of the resampled hour (KiB)"
/usr/bin/time -f "48 kHz 24-bit: %M KiB" "$tool" --force --rate 48000 --bits 24 hour.wma mem.wav 2>&1 | tail -1
rm -f ours.wav theirs.wav ours48.wav theirs48.wav mem.wav

# A 5 GiB float conversion (1.4 h at 384 kHz stereo float from a small 8 kHz source) against
# 3.5 GiB of the same: the RF64 one should take its bytes' share of the time, no more.
[ -s long-8k.flac ] || ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=441:r=8000:d=1750" \
    -c:a flac long-8k.flac
echo "== RF64 (5 GiB) against RIFF (3.5 GiB, the same sound's first part)"
hyperfine --runs 3 --export-markdown format-rf64.md \
    -n rf64-5GiB "$tool --force --rate 384000 --bits 32f --channels 2 long-8k.flac $big/big.wav" \
    -n riff-3.5GiB "$tool --force --rate 384000 --bits 32f --channels 2 --end 1220 long-8k.flac $big/part.wav"
head -c 4 "$big/big.wav"; echo " big.wav: $(stat -c %s "$big/big.wav") bytes"
head -c 4 "$big/part.wav"; echo " part.wav: $(stat -c %s "$big/part.wav") bytes"
rm -f "$big/big.wav" "$big/part.wav"
