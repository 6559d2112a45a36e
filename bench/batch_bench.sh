#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Times a batch of 24 three-minute WMA v2 files (128 kb/s, 44.1 kHz stereo) converted by
# kestrova-convert with two workers against one worker, and against the ffmpeg tool run two at a
# time (xargs -P 2); the pairs run side by side in one run, alternating which goes first, RUNS
# times (default 5), and the ratios are the medians of the pairs'. The ffmpeg tool one at a time
# against two at a time shows what two cores give this work on the machine. Then the peak
# resident memory of one and of two workers. The files are made once and kept in the work folder.
# Usage: bench/batch_bench.sh [build folder]   (needs ffmpeg and /usr/bin/time; run it under nice
# on a shared machine)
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
runs=${RUNS:-5}
work=${TMPDIR:-/tmp}/kestrova-batch-bench
[ -x "$tool" ] || { echo "no $tool: build kestrova-convert first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (the 'time' package)" >&2; exit 1; }
mkdir -p "$work/in"
cd "$work"

make_tracks in

# Milliseconds of wall time the command takes, the output folder emptied before; its processor
# time (user and system, milliseconds) is added to cpu.txt.
timed() {
    rm -rf out
    mkdir out
    start=$(date +%s%N)
    /usr/bin/time -f "%U %S" -o cpu1.txt "$@" >/dev/null 2>&1 ||
        { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    awk '{ printf "%d\n", ($1 + $2) * 1000 }' cpu1.txt >>cpu.txt
    echo $(((end - start) / 1000000))
}

# The ffmpeg tool on one file, as xargs runs it N at a time.
cat >ffmpeg_one.sh <<'END'
ffmpeg -nostdin -loglevel error -y -i "$1" "out/$(basename "$1" .wma).wav"
END
ls in/*.wma >inputs.txt

# The processor time of the last timed run, in milliseconds.
last_cpu() {
    tail -n 1 cpu.txt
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
: >cpu.txt
: >cpu_jobs1.txt
: >cpu_jobs2.txt
: >cpu_ffmpeg.txt
: >ffmpeg_speedup.txt
run=1
while [ "$run" -le "$runs" ]; do
    if [ "$((run % 2))" -eq 1 ]; then
        two=$(timed "$tool" -o out --jobs 2 -- in/*.wma)
        last_cpu >>cpu_jobs2.txt
        one=$(timed "$tool" -o out --jobs 1 -- in/*.wma)
        last_cpu >>cpu_jobs1.txt
        theirs=$(timed xargs -a inputs.txt -P 2 -n 1 sh ffmpeg_one.sh)
        last_cpu >>cpu_ffmpeg.txt
        two_again=$(timed "$tool" -o out --jobs 2 -- in/*.wma)
    else
        one=$(timed "$tool" -o out --jobs 1 -- in/*.wma)
        last_cpu >>cpu_jobs1.txt
        two=$(timed "$tool" -o out --jobs 2 -- in/*.wma)
        last_cpu >>cpu_jobs2.txt
        two_again=$(timed "$tool" -o out --jobs 2 -- in/*.wma)
        theirs=$(timed xargs -a inputs.txt -P 2 -n 1 sh ffmpeg_one.sh)
        last_cpu >>cpu_ffmpeg.txt
    fi
    # The same for the ffmpeg tool: what two cores give this kind of work here.
    theirs_one=$(timed xargs -a inputs.txt -P 1 -n 1 sh ffmpeg_one.sh)
    echo "run $run: --jobs 1 ${one} ms, --jobs 2 ${two} ms; ffmpeg x2 ${theirs} ms," \
        "--jobs 2 ${two_again} ms; ffmpeg x1 ${theirs_one} ms (wall)"
    ratio "$theirs_one" "$theirs" >>ffmpeg_speedup.txt
    ratio "$one" "$two" >>speedup.txt
    ratio "$two_again" "$theirs" >>versus_ffmpeg.txt
    run=$((run + 1))
done
echo "speed-up of --jobs 2 over --jobs 1 (median of $runs): $(median <speedup.txt)"
echo "--jobs 2 time / ffmpeg two at a time (median of $runs): $(median <versus_ffmpeg.txt)"
echo "speed-up of ffmpeg two at a time over one at a time (median of $runs):" \
    "$(median <ffmpeg_speedup.txt)"
echo "processor time, user + system (median of $runs): --jobs 1 $(median <cpu_jobs1.txt) ms," \
    "--jobs 2 $(median <cpu_jobs2.txt) ms, ffmpeg two at a time $(median <cpu_ffmpeg.txt) ms"
echo "(a speed-up needs two idle cores: a busy machine, or a session with a fixed share of it,"
echo "gives both runs the same processor time and so the same wall time)"

for jobs in 1 2; do
    rm -rf out
    /usr/bin/time -f "%M" -o rss.txt "$tool" -o out --jobs "$jobs" -- in/*.wma 2>/dev/null
    echo "peak resident memory, --jobs $jobs: $(cat rss.txt) KiB"
done
rm -rf out rss.txt speedup.txt versus_ffmpeg.txt cpu.txt cpu1.txt cpu_jobs1.txt \
    cpu_jobs2.txt cpu_ffmpeg.txt ffmpeg_speedup.txt inputs.txt \
    ffmpeg_one.sh
