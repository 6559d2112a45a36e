#!/bin/sh
# Configures Kestrova in ./build (or the folder given as $1; further arguments go to cmake) and
# builds the programs, kestrova and kestrova-convert. scripts/test.sh builds the rest.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
if [ $# -gt 0 ]; then
    shift
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
# The windowed program is not there when it is configured out (-DKESTROVA_BUILD_GUI=OFF).
set -- kestrova-convert
if ninja -C "$build" -t targets all | grep -qx 'kestrova: phony'; then
    set -- kestrova "$@"
fi
cmake --build "$build" --target "$@"
