# shellcheck shell=sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The benchmarks' media, sourced by their scripts: WMA v2 files (44.1 kHz stereo,
# 128 kbit/s), made once and kept in the work folder.

make_wma() { # seconds file
    [ -s "$2" ] || ffmpeg -nostdin -v error -y -f lavfi \
        -i "anoisesrc=d=$1:c=pink:r=44100:a=0.3:s=5" -ac 2 -c:a wmav2 -b:a 128k "$2"
}

make_tracks() { # folder: 24 three-minute WMA v2 files, half a tone, half noise, each its own
    mkdir -p "$1"
    i=1
    while [ "$i" -le 24 ]; do
        file=$1/track$(printf %02d "$i").wma
        if [ "$((i % 2))" -eq 0 ]; then
            source="sine=f=$((200 + 37 * i)):r=44100:d=180"
        else
            source="anoisesrc=c=pink:r=44100:a=0.3:s=$i:d=180"
        fi
        [ -s "$file" ] || ffmpeg -nostdin -loglevel error -y -f lavfi -i "$source" -ac 2 \
            -c:a wmav2 -b:a 128k "$file"
        i=$((i + 1))
    done
}
