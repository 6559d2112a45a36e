# shellcheck shell=sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The benchmarks' media, sourced by their scripts: pink-noise WMA v2 files (44.1 kHz stereo,
# 128 kbit/s), made once and kept in the work folder.

make_wma() { # seconds file
    [ -s "$2" ] || ffmpeg -nostdin -v error -y -f lavfi \
        -i "anoisesrc=d=$1:c=pink:r=44100:a=0.3:s=5" -ac 2 -c:a wmav2 -b:a 128k "$2"
}
