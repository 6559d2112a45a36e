#!/bin/sh
# Installs everything Kestrova needs to build, run and test on Debian 12 (run as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    ca-certificates cmake ninja-build g++ pkg-config file dpkg-dev \
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev \
    libmpv-dev qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev \
    libgtest-dev ffmpeg python3 \
    xvfb xauth x11-apps imagemagick fonts-dejavu-core \
    appstream desktop-file-utils shared-mime-info hyperfine time bc xdotool openbox \
    clang libclang-rt-14-dev shellcheck sox \
    python3-mutagen libimage-exiftool-perl sndfile-programs
