#!/bin/sh
# Writes the bad input corpus (damaged copies of WMA/WMV files, and things that are no media
# files) into a folder: scripts/make-bad-corpus.sh FOLDER [SEED] [FLIPS]
# The tests make the same corpus themselves; this is for runs by hand and for fuzzing seeds.
set -eu
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
    echo "usage: $0 FOLDER [SEED] [FLIPS]" >&2
    exit 2
fi
build=${BUILD_DIR:-build-rel}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j2 kestrova_make_bad_corpus >/dev/null
"$build/tests/kestrova_make_bad_corpus" "$@"
