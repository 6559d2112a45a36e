#!/bin/sh
# Configures and builds Kestrova in ./build (or the folder given as $1).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
shift 2>/dev/null || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build"
