#!/bin/sh
# Installs the Debian 12 packages Kestrova needs (run as root):
#   scripts/install-deps.sh           what building and running the two programs need
#   scripts/install-deps.sh --tests   that, and what the tests, the sanitizer builds, the
#                                     screenshots and the benchmarks need (scripts/test.sh asks
#                                     for it itself)
# Packages already there are not asked for again; with nothing missing, nothing is downloaded.
set -eu
export DEBIAN_FRONTEND=noninteractive

# Building (compiler, CMake, the libraries' headers) and running (the ffmpeg tool and python3
# make the sample that scripts/run.sh converts when no window can be shown).
packages="ca-certificates cmake ninja-build g++ pkg-config file dpkg-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libmpv-dev qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    ffmpeg python3 xdg-utils"
tests="libgtest-dev
    xvfb xauth x11-apps imagemagick fonts-dejavu-core
    appstream desktop-file-utils shared-mime-info hyperfine time bc xdotool openbox pulseaudio
    clang libclang-rt-14-dev shellcheck sox
    python3-mutagen libimage-exiftool-perl sndfile-programs"

case ${1:-} in
    "") ;;
    --tests) packages="$packages $tests" ;;
    *)
        echo "usage: scripts/install-deps.sh [--tests]" >&2
        exit 2
        ;;
esac

missing=""
for package in $packages; do
    if ! dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
if [ -z "$missing" ]; then
    exit 0
fi
if [ "$(id -u)" != 0 ]; then
    echo "install-deps: run as root to install:$missing" >&2
    exit 1
fi
apt-get update
# shellcheck disable=SC2086 # one argument a package
apt-get install -y --no-install-recommends $missing
