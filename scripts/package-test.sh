#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package, installs it with dpkg -i and checks the installed program: its
# files, its dependencies, the desktop entry and metainfo, the command-line tool, and the window
# started from /usr/bin under a virtual X display, which opens a file, converts it, opens the
# installed help and the homepage, and saves its settings when it is closed.
#
#   scripts/package-test.sh [build folder] [--keep]     (default: build-package; run as root)
#
# A new build folder is configured without the tests; an existing one is built as it is.
# --keep leaves the package installed; otherwise it is removed again at the end, unless it was
# installed before. Needs xvfb, xdotool, imagemagick, ffmpeg and python3; openbox, when
# installed, lets the test close the window the way a user does; xdg-open (xdg-utils), which the
# package recommends, opens the help and the homepage. Not part of the test suite: it
# changes the system.
set -eu
cd "$(dirname "$0")/.."

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check "what" command...
    what=$1
    shift
    if "$@" >/dev/null 2>&1; then pass "$what"; else fail "$what"; fi
}

# ---- On the virtual display (the script calls itself here) ------------------------------------
if [ "${KESTROVA_PACKAGE_STAGE:-}" = "display" ]; then
    out=$KESTROVA_PACKAGE_OUT
    export HOME="$out/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_RUNTIME_DIR="$HOME/.run"
    rm -rf "$HOME"
    mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"

    # A browser of our own, the user's default for web pages, that notes what it was asked to open.
    opened="$out/browser.log"
    : >"$opened"
    cat >"$out/browser.sh" <<EOF
#!/bin/sh
echo "\$1" >>"$opened"
EOF
    chmod +x "$out/browser.sh"
    cat >"$XDG_DATA_HOME/applications/test-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$out/browser.sh %u
MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;
EOF
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
text/html=test-browser.desktop
x-scheme-handler/http=test-browser.desktop
x-scheme-handler/https=test-browser.desktop
EOF

    media="$HOME/Music/Beach walk.wmv"
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=10" \
        -f lavfi -i "sine=frequency=330:beep_factor=2:sample_rate=44100:duration=10" \
        -ac 2 -c:v wmv2 -c:a wmav2 -b:a 128k "$media"

    wm=""
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        wm=$!
        sleep 1
    fi

    # As the desktop entry starts it: the command from its Exec line, found on PATH.
    exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.example.Kestrova.desktop)
    command=${exec_line%% *}
    "$command" >"$out/program.log" 2>&1 &
    pid=$!
    main=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Kestrova$' |
        head -n 1) || true
    if [ -z "$main" ]; then
        fail "the installed program shows its window"
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    pass "the installed program shows its window"
    sleep 1

    # The control at (x, y) in dialog units: the main window is laid out on 247 x 234 units.
    click() {
        eval "$(xdotool getwindowgeometry --shell "$main")"
        xdotool mousemove --window "$main" $(($1 * WIDTH / 247)) $(($2 * HEIGHT / 234)) click 1
        sleep 0.5
    }
    # A shown window of the program whose title matches $1, waited for up to 30 s. (Searching
    # with --sync fails when another window goes away during the search.)
    window_named() {
        for _ in $(seq 1 60); do
            found=$(xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1)
            if [ -n "$found" ]; then
                echo "$found"
                return 0
            fi
            sleep 0.5
        done
    }

    click 41 14  # Open Media File
    if [ -n "$(window_named "Select an Media file")" ]; then
        sleep 0.5
        xdotool type --delay 10 "$media"
        xdotool key Return
    fi
    if [ -n "$(window_named '^Beach walk.wmv$')" ]; then
        pass "the installed program opens a file (its preview window shows)"
    else
        fail "the installed program opens a file (its preview window shows)"
    fi
    sleep 2
    import -window root "$out/opened.png"

    click 57 176  # Convert
    wav="$HOME/Music/output.wav"
    for _ in $(seq 1 60); do
        a=$(stat -c %s "$wav" 2>/dev/null || echo 0)
        sleep 0.5
        b=$(stat -c %s "$wav" 2>/dev/null || echo 0)
        [ "$a" = "$b" ] && [ "$b" -gt 44 ] && break
    done
    frames=$(python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$wav" \
        2>/dev/null || echo 0)
    if [ "$frames" -gt 435000 ] && [ "$frames" -lt 445000 ]; then
        pass "the installed program converts the file (10 s, $frames frames at 44100 Hz)"
    else
        fail "the installed program converts the file ($frames frames)"
    fi

    click 199 176  # Help
    click 115 202  # Homepage
    for _ in $(seq 1 40); do
        [ "$(wc -l <"$opened")" -ge 2 ] && break
        sleep 0.25
    done
    if grep -qx "/usr/share/kestrova/help/Introduction.html\|file:///usr/share/kestrova/help/Introduction.html" "$opened"; then
        pass "Help opens the installed help in the browser"
    else
        fail "Help opens the installed help in the browser (browser got: $(cat "$opened"))"
    fi
    if grep -q "^https://.*example.org" "$opened"; then
        pass "Homepage opens the product page ($(grep '^http' "$opened"))"
    else
        fail "Homepage opens the product page"
    fi

    if [ -n "$wm" ]; then
        xdotool windowactivate --sync "$main" key alt+F4 || true
        for _ in $(seq 1 40); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.25
        done
        if kill -0 "$pid" 2>/dev/null; then
            fail "the program ends when its window is closed"
        else
            pass "the program ends when its window is closed"
        fi
        conf="$XDG_CONFIG_HOME/Quarrymoss/kestrova.conf"
        if grep -q "^output_cut_file=$wav\$" "$conf" && grep -q "^t_first_update=" "$conf"; then
            pass "the settings are saved in ~/.config/Quarrymoss/kestrova.conf"
        else
            fail "the settings are saved in ~/.config/Quarrymoss/kestrova.conf"
        fi
    else
        echo "NOTE: openbox is not installed; the close sequence was not checked"
    fi
    kill "$pid" 2>/dev/null || true
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null || true
    fi
    exit $((failures > 0))
fi

# ---- Build, package, install -------------------------------------------------------------------
build="build-package"
keep=0
for arg in "$@"; do
    case $arg in
        --keep) keep=1 ;;
        *) build=$arg ;;
    esac
done
if [ "$(id -u)" != 0 ]; then
    echo "package-test: run as root (it installs the package)" >&2
    exit 2
fi
for tool in cmake cpack dpkg xvfb-run xdotool import ffmpeg python3; do
    command -v "$tool" >/dev/null || { echo "package-test: $tool is missing" >&2; exit 2; }
done
# The package recommends xdg-utils: without xdg-open the program says no browser could be
# started, and the checks of Help and Homepage cannot pass.
command -v xdg-open >/dev/null ||
    { echo "package-test: xdg-open is missing (apt-get install xdg-utils)" >&2; exit 2; }

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF
fi
cmake --build "$build" -j "${JOBS:-2}"
rm -f "$build"/kestrova_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kestrova_*.deb)
echo "package-test: $deb"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libavformat59 libavcodec59 libswresample4 libavutil57 libmpv2 libqt6widgets6 \
    libqt6gui6 libqt6core6 qt6-qpa-plugins; do
    case ", $depends," in
        *", $package "* | *", $package,"*) pass "Depends names $package" ;;
        *) fail "Depends names $package" ;;
    esac
done
for package in $(echo "$depends" | tr ',' '\n' | sed 's/(.*//; s/ //g'); do
    check "Debian 12 has the package $package" apt-cache show "$package"
done

installed_before=0
dpkg-query -W kestrova >/dev/null 2>&1 && installed_before=1
if dpkg -i "$deb"; then
    pass "dpkg -i $(basename "$deb")"
else
    fail "dpkg -i $(basename "$deb")"
    exit 1
fi

check "kestrova is installed in /usr/bin" test -x /usr/bin/kestrova
check "kestrova-convert is installed in /usr/bin" test -x /usr/bin/kestrova-convert
check "the help is installed" test -f /usr/share/kestrova/help/Introduction.html
check "the icon is installed" test -f /usr/share/icons/hicolor/48x48/apps/org.example.Kestrova.png
check "the manual pages are installed" man -w kestrova-convert
check "the desktop entry is valid" desktop-file-validate \
    /usr/share/applications/org.example.Kestrova.desktop
check "the metainfo is valid" appstreamcli validate --no-net \
    /usr/share/metainfo/org.example.Kestrova.metainfo.xml

# Every library the programs are linked with is found, and comes from a package that the
# package depends on (or from the C/C++ runtime, which every system has).
for program in /usr/bin/kestrova /usr/bin/kestrova-convert; do
    if ldd "$program" | grep -q "not found"; then
        fail "$program finds all its libraries"
    else
        pass "$program finds all its libraries"
    fi
    ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}' >"$build/libraries.txt"
    for library in $(objdump -p "$program" | awk '/NEEDED/ {print $2}'); do
        path=$(awk -v name="$library" '$1 == name {print $2}' "$build/libraries.txt")
        owner=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null |
            head -n 1 | cut -d: -f1)
        case "$owner" in
            libc6 | libgcc-s1 | libstdc++6) ;;
            "") fail "$library belongs to a package" ;;
            *)
                case ", $depends," in
                    *", $owner "* | *", $owner,"*) ;;
                    *) fail "Depends names $owner (for $library of $program)" ;;
                esac
                ;;
        esac
    done
done

out=$(mktemp -d /tmp/kestrova-package-test.XXXXXX)
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=3" -ac 2 -c:a wmav2 \
    "$out/tone.wma"
if kestrova-convert "$out/tone.wma" "$out/tone.wav" &&
    python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); assert w.getnframes() > 130000' \
        "$out/tone.wav"; then
    pass "the installed kestrova-convert converts a file"
else
    fail "the installed kestrova-convert converts a file"
fi

if KESTROVA_PACKAGE_STAGE=display KESTROVA_PACKAGE_OUT="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0"; then
    :
else
    failures=$((failures + 1))
fi
echo "package-test: screenshot of the opened file: $out/opened.png"

if [ "$keep" = 0 ] && [ "$installed_before" = 0 ]; then
    dpkg -r kestrova >/dev/null && echo "package-test: kestrova removed again"
fi

if [ "$failures" -gt 0 ]; then
    echo "package-test: FAILED ($failures)"
    exit 1
fi
echo "package-test: all checks passed"
