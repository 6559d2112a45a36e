#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Renders the program icon's PNG sizes from res/icons/kestrova.svg (ImageMagick).
set -eu
cd "$(dirname "$0")/../res/icons"
for size in 16 24 32 48 64 128 256; do
    convert -background none -density 384 kestrova.svg -resize "${size}x${size}" \
        "PNG32:kestrova-${size}.png"
done
