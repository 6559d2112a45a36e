#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian packages from debian/ (dpkg-buildpackage -us -uc -b), checks them with
# lintian --pedantic, installs them with apt and checks the installed programs: their files,
# their dependencies, the hardening and the debug symbols, the desktop entry and metainfo, the
# command-line tool, and the window started from /usr/bin under a virtual X display, which opens a
# file, converts it, opens the installed help and the homepage, and saves its settings when it is
# closed. Then both packages are purged and nothing of them may be left.
#
#   scripts/package-test.sh [build folder] [--keep]     (default: build-package; run as root)
#
# The committed tree is copied to <build folder>/source and built there; the packages land in the
# build folder. Run again, the copy is refreshed and the build goes on where it was (no clean).
# --keep leaves the packages installed. Installs what it needs with apt-get: the packages
# debian/control asks for, lintian, and the tools of the checks (xvfb, xdotool, imagemagick,
# ffmpeg, python3, openbox, xdg-utils, desktop-file-utils, appstream, man-db). Not part of the
# test suite: it changes the system.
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
    exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$KESTROVA_APP_ID.desktop")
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
        if grep -q "^output_cut_file=$wav\$" "$conf"; then
            pass "the settings are saved in ~/.config/Quarrymoss/kestrova.conf"
        else
            fail "the settings are saved in ~/.config/Quarrymoss/kestrova.conf"
        fi
        # The packages are built without the update reminder: it keeps no time of its own.
        if grep -q "^t_first_update=" "$conf"; then
            fail "the packaged program has no update reminder"
        else
            pass "the packaged program has no update reminder"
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
    echo "package-test: run as root (it installs the packages)" >&2
    exit 2
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends dpkg-dev lintian xvfb xauth xdotool imagemagick \
    ffmpeg python3 openbox xdg-utils desktop-file-utils appstream man-db binutils
apt-get build-dep -y -q --no-install-recommends ./

# The committed tree (or, outside a git checkout, the tree as it is), without build folders.
mkdir -p "$build/source"
build=$(cd "$build" && pwd)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | xargs -0 tar -cf - --no-recursion
else
    tar -cf - --exclude='./build*' --exclude=./.git --exclude=./obj-* .
fi | tar -C "$build/source" -xf -
rm -f "$build"/*.deb "$build"/*.changes "$build"/*.buildinfo
(cd "$build/source" && dpkg-buildpackage -us -uc -b -nc)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
changes="$build/kestrova_${version}_$arch.changes"
deb_window="$build/kestrova_${version}_$arch.deb"
deb_tool="$build/kestrova-convert_${version}_$arch.deb"
for file in "$changes" "$deb_window" "$deb_tool" "$build/kestrova-dbgsym_${version}_$arch.deb" \
    "$build/kestrova-convert-dbgsym_${version}_$arch.deb"; do
    check "dpkg-buildpackage made $(basename "$file")" test -f "$file"
done

echo "package-test: lintian --pedantic"
if lintian -I --pedantic --fail-on error,warning,info,pedantic "$changes"; then
    pass "lintian --pedantic says nothing (overrides: debian/*.lintian-overrides)"
else
    fail "lintian --pedantic says nothing"
fi

# What each package depends on: the window on the tool of its own version and on Qt; the tool on
# FFmpeg's libraries and the C and C++ runtime alone.
depends_window=$(dpkg-deb -f "$deb_window" Depends)
depends_tool=$(dpkg-deb -f "$deb_tool" Depends)
echo "kestrova Depends: $depends_window"
echo "kestrova-convert Depends: $depends_tool"
names_of() { echo "$1" | tr ',|' '\n' | sed 's/(.*//; s/ //g' | grep .; }
contains() { case $1 in *"$2"*) return 0 ;; *) return 1 ;; esac }
has_name() { names_of "$1" | grep -qx "$2"; }
for package in libavformat59 libavcodec59 libswresample4 libavutil57 libmpv2 libqt6widgets6 \
    libqt6gui6 libqt6core6 qt6-qpa-plugins; do
    check "kestrova depends on $package" has_name "$depends_window" "$package"
done
check "kestrova depends on kestrova-convert of its own version" \
    contains "$depends_window" "kestrova-convert (= $version)"
for package in $(names_of "$depends_tool"); do
    case $package in
        libavformat59 | libavcodec59 | libswresample4 | libavutil57 | libc6 | libgcc-s1 | \
            libstdc++6) pass "kestrova-convert may depend on $package" ;;
        *) fail "kestrova-convert depends only on FFmpeg and the C/C++ runtime, not $package" ;;
    esac
done
for package in $(names_of "$depends_window, $depends_tool" | sort -u); do
    [ "$package" = kestrova-convert ] && continue
    check "Debian has the package $package" apt-cache show "$package"
done
size_window=$(dpkg-deb -f "$deb_window" Installed-Size)
size_tool=$(dpkg-deb -f "$deb_tool" Installed-Size)
echo "package-test: installed sizes: kestrova $size_window KiB, kestrova-convert $size_tool KiB"

installed_before=""
for package in kestrova kestrova-convert; do
    if dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        installed_before="$installed_before $package"
    fi
done
# The tool alone first, as a machine without a desktop takes it; then the window.
if apt-get install -y -q --no-install-recommends "$deb_tool"; then
    pass "apt installs $(basename "$deb_tool") alone"
else
    fail "apt installs $(basename "$deb_tool") alone"
    exit 1
fi
if apt-get install -y -q --no-install-recommends "$deb_window"; then
    pass "apt installs $(basename "$deb_window")"
else
    fail "apt installs $(basename "$deb_window")"
    exit 1
fi
app_id=$(dpkg -L kestrova | sed -n 's|^/usr/share/applications/\(.*\)\.desktop$|\1|p')
echo "package-test: application ID $app_id"

check "kestrova is installed in /usr/bin" test -x /usr/bin/kestrova
check "kestrova-convert is installed in /usr/bin" test -x /usr/bin/kestrova-convert
check "kestrova-convert comes from kestrova-convert" \
    sh -c 'dpkg -S /usr/bin/kestrova-convert | grep -q "^kestrova-convert:"'
check "the help is installed" test -f /usr/share/kestrova/help/Introduction.html
check "the icon is installed" test -f "/usr/share/icons/hicolor/48x48/apps/$app_id.png"
check "the manual page kestrova(1) is installed" man -w kestrova
check "the manual page kestrova-convert(1) is installed" man -w kestrova-convert
check "each package has its copyright file" test -f /usr/share/doc/kestrova/copyright \
    -a -f /usr/share/doc/kestrova-convert/copyright
check "the desktop entry is valid" desktop-file-validate "/usr/share/applications/$app_id.desktop"
check "the metainfo is valid" appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
homepage=$(sed -n 's/^Homepage: //p' debian/control)
check "debian/control's Homepage is the program's ($homepage)" \
    grep -qF "<url type=\"homepage\">$homepage</url>" "/usr/share/metainfo/$app_id.metainfo.xml"

# Hardening, read from the programs themselves, and their debug symbols, found by build ID in
# the -dbgsym packages.
dbgsym_files="$build/dbgsym-files.txt"
dpkg-deb -c "$build/kestrova-dbgsym_${version}_$arch.deb" >"$dbgsym_files"
dpkg-deb -c "$build/kestrova-convert-dbgsym_${version}_$arch.deb" >>"$dbgsym_files"
is_pie() { readelf -h "$1" | grep -q "Type: *DYN"; }
binds_now() { readelf -l "$1" | grep -q GNU_RELRO && readelf -d "$1" | grep -q "FLAGS.*NOW"; }
has_symbol() { readelf --dyn-syms -W "$1" | grep -q "$2"; }
for program in /usr/bin/kestrova /usr/bin/kestrova-convert; do
    check "$program is position independent (PIE)" is_pie "$program"
    check "$program binds now with read-only relocations (RELRO, BIND_NOW)" binds_now "$program"
    check "$program has the stack protector" has_symbol "$program" __stack_chk_fail
    check "$program uses the fortified functions" has_symbol "$program" "__[a-z_]*_chk@"
    build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
    debug_file="usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" |
        cut -c3-).debug"
    check "the debug symbols of $program are packaged ($debug_file)" \
        grep -q "$debug_file" "$dbgsym_files"
done

# Every library the programs are linked with is found, and comes from a package that the
# program's package depends on (or from the C/C++ runtime, which every system has).
for program in /usr/bin/kestrova /usr/bin/kestrova-convert; do
    if [ "$program" = /usr/bin/kestrova ]; then depends=$depends_window; else depends=$depends_tool; fi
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
            *) has_name "$depends" "$owner" ||
                fail "the package of $program depends on $owner (for $library)" ;;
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

if KESTROVA_PACKAGE_STAGE=display KESTROVA_PACKAGE_OUT="$out" KESTROVA_APP_ID="$app_id" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0"; then
    :
else
    failures=$((failures + 1))
fi
echo "package-test: screenshot of the opened file: $out/opened.png"

if [ "$keep" = 0 ] && [ -z "$installed_before" ]; then
    dpkg -L kestrova kestrova-convert | sort -u >"$build/installed-files.txt"
    if apt-get purge -y -q kestrova kestrova-convert >/dev/null; then
        pass "apt purges kestrova and kestrova-convert"
    else
        fail "apt purges kestrova and kestrova-convert"
    fi
    left=""
    while read -r path; do
        # Folders that other packages share (/usr/share/icons/...) stay; files must all go.
        if [ -e "$path" ] && [ ! -d "$path" ]; then left="$left $path"; fi
    done <"$build/installed-files.txt"
    for path in /usr/share/kestrova /usr/share/doc/kestrova /usr/share/doc/kestrova-convert; do
        [ -e "$path" ] && left="$left $path"
    done
    if [ -z "$left" ] && ! dpkg-query -W kestrova kestrova-convert >/dev/null 2>&1; then
        pass "the purge leaves nothing of the packages"
    else
        fail "the purge leaves nothing of the packages (left:$left)"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "package-test: FAILED ($failures)"
    exit 1
fi
echo "package-test: all checks passed"
