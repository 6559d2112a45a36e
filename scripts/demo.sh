#!/bin/sh
# Makes a sample WMA file and converts it with kestrova-convert.
set -eu
cd "$(dirname "$0")/.."
out=${TMPDIR:-/tmp}/kestrova-demo
mkdir -p "$out"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=5" -ac 2 -c:a wmav2 \
    "$out/sample.wma"
build/cli/kestrova-convert --force "$out/sample.wma" "$out/sample.wav"
python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(sys.argv[1] + ':', w.getnchannels(), 'channels,', w.getframerate(), 'Hz,', w.getnframes(), 'frames')" "$out/sample.wav"
