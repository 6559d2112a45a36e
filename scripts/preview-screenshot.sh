#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes a screenshot of the preview window playing a video under Xvfb (a 1280 x 1024 screen).
#
#   scripts/preview-screenshot.sh [--fullscreen] OUTPUT.png [VIDEO]
#
# Without VIDEO, plays the test suite's video fixture (a 320 x 240 test pattern with WMA sound),
# made here with ffmpeg. With --fullscreen the preview is switched to full screen first; the
# 320 x 240 fixture then stands at (0, 32), 1280 x 960. Prints where the video stands.
# KESTROVA_BUILD names the build folder (default: build-preview).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTROVA_BUILD:-$here/build-preview}
demo=$build/bench/preview_demo
[ -x "$demo" ] || { echo "build the preview_demo target first ($demo)" >&2; exit 1; }
mode=
if [ "${1:-}" = "--fullscreen" ]; then
    mode=--fullscreen
    shift
fi
[ $# -ge 1 ] || { echo "usage: $0 [--fullscreen] OUTPUT.png [VIDEO]" >&2; exit 2; }

out=$(realpath -m "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
video=${2:-}
if [ -z "$video" ]; then
    video=$work/video-with-wma.wmv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=3 \
        -f lavfi -i anoisesrc=d=3:c=pink:r=44100:a=0.3:s=3 -ac 2 \
        -c:v msmpeg4 -q:v 5 -c:a wmav2 -b:a 96k -shortest "$video"
fi

export demo video out work mode
# shellcheck disable=SC2016 # the inner shell expands the exported names
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    : >"$work/demo.out"
    "$demo" $mode --seconds 15 "$video" >"$work/demo.out" 2>"$work/demo.err" &
    pid=$!
    # Wait for the picture to play (at most 20 s), then take the screen.
    i=0
    until grep -q ready "$work/demo.out"; do
        i=$((i + 1))
        if [ $i -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
            cat "$work/demo.err" >&2
            exit 1
        fi
        sleep 0.1
    done
    import -window root "$out"
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null || true
    cat "$work/demo.out"
'
echo "$out"
