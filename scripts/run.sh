#!/bin/sh
# Starts Kestrova from the build tree. Without a display to show its window on (no DISPLAY,
# WAYLAND_DISPLAY or QT_QPA_PLATFORM), or without a windowed program built, it says so and
# converts a generated sample with the command-line tool instead.
set -eu
cd "$(dirname "$0")/.."
if [ ! -x build/app/kestrova ]; then
    echo "run: the window is not built (build/app/kestrova); converting a sample with" \
        "kestrova-convert instead" >&2
    exec scripts/demo.sh
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
    echo "run: start it from a desktop session, over ssh -X, or under xvfb-run;" \
        "converting a sample with kestrova-convert instead" >&2
    exec scripts/demo.sh
fi
exec build/app/kestrova "$@"
