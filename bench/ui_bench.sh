#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The main window's figures:
#   1. cold start to a shown main window (on a virtual X display when xvfb-run is there);
#   2. open to a ready preview for a local WMA, against the probe and the player's load alone;
#   3. the one-hour conversion through the window (real dialog offscreen, real worker, progress
#      to the real bar) against kestrova-convert alone, in alternating pairs, and the longest
#      gap between two 5 ms timer ticks of the window's thread while the job runs;
#   4. the hour's overview in the window: the open's own checks, then its first and last bins on
#      screen, a reopen served from the cache, and the longest gap between two 5 ms ticks while
#      it is computed and while the user scrubs across it.
# Usage: bench/ui_bench.sh [build folder] [pairs]   (default: build-ui, 3)
set -eu
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/bench_media.sh
. bench/bench_media.sh
build=$(pwd)/${1:-build-ui}
pairs=${2:-3}
bench=$build/bench/ui_bench
tool=$build/cli/kestrova-convert
if [ ! -x "$bench" ] || [ ! -x "$tool" ]; then
    echo "ui_bench: build ui_bench and kestrova-convert" >&2
    exit 1
fi
work=${TMPDIR:-/tmp}/kestrova-bench
mkdir -p "$work/home/Music" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"

make_wma 3600 "$work/hour.wma"
make_wma 180 "$work/three-minutes.wma"
now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "== cold start to a shown main window (5 runs)"
start_once() {
    t0=$(now)
    shown=$("$@" startup | tail -n 1)
    echo "$shown - $t0" | bc -l
}
if command -v xvfb-run >/dev/null; then
    cat >"$work/start.sh" <<SCRIPT
#!/bin/sh
for i in 1 2 3 4 5; do
    t0=\$(date +%s.%N); shown=\$("$bench" startup | tail -n 1); echo "\$shown - \$t0" | bc -l
done
SCRIPT
    chmod +x "$work/start.sh"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$work/start.sh" >"$work/start.txt"
    echo "platform: xcb on Xvfb"
else
    for i in 1 2 3 4 5; do start_once env QT_QPA_PLATFORM=offscreen "$bench"; done >"$work/start.txt"
    echo "platform: offscreen"
fi
echo "median: $(median <"$work/start.txt" | awk '{ printf "%.0f ms", $1 * 1000 }')"

echo "== open to a ready preview (3-minute WMA, offscreen)"
QT_QPA_PLATFORM=offscreen "$bench" open "$work/three-minutes.wma" 5

echo "== one hour: through the window vs kestrova-convert ($pairs pairs)"
: >"$work/ratios.txt"
: >"$work/gaps.txt"
for i in $(seq 1 "$pairs"); do
    t0=$(now)
    "$tool" --force "$work/hour.wma" "$work/engine.wav" >/dev/null
    engine=$(echo "$(now) - $t0" | bc -l)
    rm -f "$work/window.wav"
    # The bench prints "SECONDS LONGEST_GAP_MS".
    figures=$(QT_QPA_PLATFORM=offscreen "$bench" convert "$work/hour.wma" "$work/window.wav")
    window=${figures% *}
    gap=${figures#* }
    echo "$gap" >>"$work/gaps.txt"
    ratio=$(echo "$window / $engine" | bc -l)
    echo "$ratio" >>"$work/ratios.txt"
    printf "pair %d: engine %.2f s, window %.2f s, ratio %.3f, longest gap %s ms\n" \
        "$i" "$engine" "$window" "$ratio" "$gap"
done
cmp -s "$work/engine.wav" "$work/window.wav" && echo "the two WAV files are identical" ||
    echo "the two WAV files differ"
printf "median ratio: %.3f; longest gap over all runs: %s ms\n" \
    "$(median <"$work/ratios.txt")" "$(sort -n "$work/gaps.txt" | tail -n 1)"
rm -f "$work/engine.wav" "$work/window.wav"

echo "== the sound's overview of the hour in the window (offscreen, fresh cache each run)"
for i in $(seq 1 "$pairs"); do
    rm -rf "$work/cache"
    XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=offscreen "$bench" overview "$work/hour.wma" |
        sed "s/^/run $i: /"
done
rm -rf "$work/cache"
