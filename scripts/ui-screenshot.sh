#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Starts the real program on a virtual X display, opens a media file through its Open dialog and
# saves a screenshot of the main window.
#
#   scripts/ui-screenshot.sh [build folder] [picture]   (default: build-ui, main-window.png)
#
# Needs xvfb-run, xdotool, ImageMagick and ffmpeg. The program runs with a home folder and
# settings of its own, so nothing of the real user is read or changed.
#
# Other looks, through the environment:
#   KESTROVA_UI_SHOT_SIZE=WIDTHxHEIGHT  the window's size (as kept from an earlier run)
#   KESTROVA_UI_SHOT_DARK=1             a dark palette (through a style sheet)
#   KESTROVA_UI_SHOT_CONVERT=1          converts the file first: the finished line shows
#   QT_SCALE_FACTOR=2                   Qt's own scale factor
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${KESTROVA_UI_SHOT_STAGE:-}" != "display" ]; then
    build=${1:-build-ui}
    picture=${2:-main-window.png}
    case "$picture" in /*) ;; *) picture="$root/$picture" ;; esac
    program="$root/$build/app/kestrova"
    [ -x "$program" ] || { echo "ui-screenshot: $program is missing; build it first" >&2; exit 1; }
    for tool in xvfb-run xdotool import ffmpeg; do
        command -v "$tool" >/dev/null || { echo "ui-screenshot: $tool is missing" >&2; exit 1; }
    done
    export KESTROVA_UI_SHOT_PROGRAM="$program" KESTROVA_UI_SHOT_PICTURE="$picture"
    KESTROVA_UI_SHOT_STAGE=display exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0"
fi

# ---- On the virtual display ----------------------------------------------------------------
work=$(mktemp -d /tmp/kestrova-ui-shot.XXXXXX)
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        # It saves its settings on its way out: wait, so that its folder can go.
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

media="$HOME/Music/Evening Chorus.wma"
ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=d=95:c=pink:r=44100:a=0.2" -ac 2 \
    -c:a wmav2 -b:a 128k "$media"

if [ -n "${KESTROVA_UI_SHOT_SIZE:-}" ]; then
    mkdir -p "$XDG_CONFIG_HOME/Quarrymoss"
    printf '[Window]\ngeometry=0 0 %s %s normal\n' "${KESTROVA_UI_SHOT_SIZE%x*}" \
        "${KESTROVA_UI_SHOT_SIZE#*x}" >"$XDG_CONFIG_HOME/Quarrymoss/kestrova.conf"
fi
set --
if [ -n "${KESTROVA_UI_SHOT_DARK:-}" ]; then
    cat >"$work/dark.qss" <<'QSS'
QWidget { background-color: #232629; color: #eff0f1; }
QPushButton, QLineEdit { background-color: #31363b; border: 1px solid #76797c; padding: 2px; }
QPushButton:disabled, QLabel:disabled, QLineEdit:disabled { color: #7f8c8d; }
QProgressBar { border: 1px solid #76797c; }
QSS
    set -- -stylesheet "$work/dark.qss"
fi
"$KESTROVA_UI_SHOT_PROGRAM" "$@" >"$work/program.log" 2>&1 &
pid=$!
main=$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Kestrova$' | head -n 1)
sleep 1

# Ctrl+O: the Open Media File dialog.
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" ctrl+o
dialog=$(xdotool search --sync --onlyvisible --name '^Select an Media file$' | head -n 1)
sleep 0.5
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 5 "$media"
xdotool key Return

# Opened: the info label shows the file; give the window a moment to paint.
for _ in $(seq 1 100); do
    if ! xdotool search --onlyvisible --name '^Select an Media file$' >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done
sleep 1.5
if [ -n "${KESTROVA_UI_SHOT_CONVERT:-}" ]; then
    # The Convert button's middle, in the units of the first size (247 x 234).
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((57 * WIDTH / 247)) $((176 * HEIGHT / 234)) click 1
    sleep 4
fi
import -window "$main" "$KESTROVA_UI_SHOT_PICTURE"
echo "ui-screenshot: $KESTROVA_UI_SHOT_PICTURE"
