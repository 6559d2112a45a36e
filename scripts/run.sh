#!/bin/sh
# Starts Kestrova from the build tree. Without a windowed program built yet, converts a
# generated sample with the command-line tool instead.
set -eu
cd "$(dirname "$0")/.."
if [ -x build/app/kestrova ]; then
    exec build/app/kestrova "$@"
fi
exec scripts/demo.sh
