#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the help's screenshots from the real program on a virtual X display and writes them to
# res/help/images/.
#
#   scripts/help-screenshots.sh [build folder]        (default: build)
#
# Needs xvfb, xdotool, imagemagick and ffmpeg; openbox, when installed, gives the windows their
# frames, and pulseaudio a sound device that plays in real time into nothing. The program runs as a user "ann" whose home is a private, empty /home/ann (a mount
# namespace of its own, when the system allows one), so that the pictures show ordinary paths
# and no setting of the real user is read or changed.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${KESTROVA_SHOTS_STAGE:-}" = "" ]; then
    build=${1:-build}
    program="$root/$build/app/kestrova"
    if [ ! -x "$program" ]; then
        echo "help-screenshots: build the program first ($program is missing)" >&2
        exit 1
    fi
    for tool in xvfb-run xdotool import convert ffmpeg; do
        command -v "$tool" >/dev/null || { echo "help-screenshots: $tool is missing" >&2; exit 1; }
    done
    export KESTROVA_SHOTS_PROGRAM="$program" KESTROVA_SHOTS_OUT="$root/res/help/images"
    if unshare -m true 2>/dev/null; then
        KESTROVA_SHOTS_STAGE=home exec unshare -m "$0"
    fi
    echo "help-screenshots: no private /home; the pictures show a temporary folder instead" >&2
    export KESTROVA_SHOTS_HOME
    KESTROVA_SHOTS_HOME=$(mktemp -d /tmp/kestrova-help.XXXXXX)/ann
    KESTROVA_SHOTS_STAGE=display exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0"
fi

if [ "$KESTROVA_SHOTS_STAGE" = "home" ]; then
    mount -t tmpfs tmpfs /home
    export KESTROVA_SHOTS_HOME=/home/ann
    KESTROVA_SHOTS_STAGE=display exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0"
fi

# ---- On the virtual display --------------------------------------------------------------------
program=$KESTROVA_SHOTS_PROGRAM
out=$KESTROVA_SHOTS_OUT
export HOME="$KESTROVA_SHOTS_HOME"
export XDG_CONFIG_HOME="$HOME/.config" XDG_RUNTIME_DIR="$HOME/.run"
mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

echo "help-screenshots: making a sample video"
media="$HOME/Music/Holiday.wmv"
ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=320x180:rate=5:duration=1500" \
    -f lavfi -i "sine=frequency=220:beep_factor=3:sample_rate=44100:duration=1500" \
    -ac 2 -c:v wmv2 -b:v 200k -c:a wmav2 -b:a 128k "$media"

# A recording of speech-like phrases that swell and fade, with pauses between them: its sound
# overview shows where a part begins and ends.
echo "help-screenshots: making a sample recording"
speech="$HOME/Music/Interview.wma"
ffmpeg -nostdin -v error -y -f lavfi \
    -i "aevalsrc=(0.25+0.6*abs(sin(PI*t/9)))*sin(2*PI*(180+40*sin(3*t))*t)*gt(mod(t\,23)\,3.5):s=44100:d=150" \
    -ac 2 -c:a wmav2 -b:a 128k "$speech"

# A sound device, as a user has one: a sound server of this session whose only output takes the
# sound in real time and drops it. Without any, the preview plays on a silent clock and the title
# says "no sound device", which no user with speakers sees.
if command -v pulseaudio >/dev/null; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-null-sink \
        --load=module-native-protocol-unix >"$work/sound-server.log" 2>&1 &
    pids="$pids $!"
    sleep 1
else
    echo "help-screenshots: pulseaudio is missing; the title will say 'no sound device'" >&2
fi

convert -size 8x8 xc:"#5b6f86" "$work/desktop.png"
display -window root "$work/desktop.png" 2>/dev/null || true
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids="$pids $!"
    sleep 1
fi

"$program" >"$work/program.log" 2>&1 &
pid=$!
pids="$pids $pid"
main=$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Kestrova$' | head -n 1)
sleep 1

# Clicks the control of the main window at (x, y) in the window's dialog units: the window is
# laid out on a grid of 247 x 234 units.
click() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $(($1 * WIDTH / 247)) $(($2 * HEIGHT / 234)) click 1
    sleep 0.3
}

# A window of the program other than the main window, once it is shown.
other_window() {
    for _ in $(seq 1 100); do
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            if [ "$w" != "$main" ]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.2
    done
    echo "help-screenshots: no second window appeared" >&2
    return 1
}

# The main window with its frame.
shoot_main() {
    import -frame -window "$main" "$out/$1"
    echo "help-screenshots: $1"
}

# Everything on the screen, cut to the windows with a little of the desktop around them.
shoot_screen() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -fuzz 2% -trim +repage -bordercolor "#5b6f86" -border 12 "$out/$1"
    echo "help-screenshots: $1"
}

mkdir -p "$out"
shoot_main main-window.png

# Open the sample through the program's own Open dialog.
click 41 14
dialog=$(other_window)
sleep 0.5
xdotool type --delay 15 "$media"
xdotool key Return
sleep 1
preview=$(other_window)
sleep 1

click 32 99          # Play
sleep 6
shoot_screen file-open.png

# Mark a range while it plays: the start here, the end further on (a click on the overview goes
# there), so that the range is wide enough for both times to stand beside their lines.
click 32 125         # Start Time
sleep 1
click 190 72         # the overview, at about four fifths of the file
sleep 2
click 151 125        # End Time
click 116 99         # Pause
sleep 1.5
shoot_main range-marked.png

# Mark a phrase of the recording on its sound overview: a click goes there, I and O set the
# marks, the arrows step by a frame.
click 41 14
sleep 0.5
xdotool type --delay 15 "$speech"
xdotool key Return
sleep 4
# The range is wide enough for both times to stand beside their lines, inside it; a narrower
# range puts them side by side about its middle, where the lines cross them.
click 46 72          # the overview, at about 26.5 s: where the second phrase begins
xdotool key Right Right i
sleep 0.3
click 180 72         # about 115 s: where the fifth ends
xdotool key o
sleep 0.3
click 215 72         # the playing position, further on
sleep 1
shoot_main overview-marked.png

# A conversion of the marked range would be over at once: convert the whole file instead. Put
# the marks back by opening the file again, then catch the progress bar on its way.
click 41 14
sleep 0.5
xdotool type --delay 15 "$media"
xdotool key Return
sleep 6
click 57 176         # Convert
# Stop the program for the picture when about 40 % of the 25 minutes are written (a busy machine
# may take a minute for it).
wanted=$((1500 * 44100 * 4 * 2 / 5))
# The file is written under a hidden temporary name (.output.wav.XXXXXX.part) until it is complete.
written() {
    for part in "$HOME/Music/.output.wav."*.part; do
        stat -c %s "$part" 2>/dev/null && return 0
    done
    echo 0
}
for _ in $(seq 1 6000); do
    [ "$(written)" -ge "$wanted" ] && break
    sleep 0.01
done
sleep 0.1
kill -STOP "$pid"
shoot_main converting.png
kill -CONT "$pid"

# Let the conversion finish before the program ends.
for _ in $(seq 1 120); do
    size1=$(stat -c %s "$HOME/Music/output.wav" 2>/dev/null || echo 0)
    sleep 0.5
    size2=$(stat -c %s "$HOME/Music/output.wav" 2>/dev/null || echo 0)
    [ "$size1" = "$size2" ] && [ "$size2" != 0 ] && break
done
: "$dialog" "$preview"
echo "help-screenshots: done"
