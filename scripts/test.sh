#!/bin/sh
# Builds Kestrova and runs the whole test suite, then the sanitizer runs. The long loops labelled
# "stress" are left to scripts/stress.sh.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# The tools of the tests (GoogleTest, clang for the sanitizers, sox, the virtual display, ...),
# which scripts/install-deps.sh leaves out without --tests.
scripts/install-deps.sh --tests

# Every text of the program translated, in every language it ships.
scripts/check-translations.sh

# The programs, then everything else (the tests among it).
scripts/build.sh build
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs" -LE stress

# The same suite with AddressSanitizer and UndefinedBehaviorSanitizer.
scripts/build.sh build-asan -DKESTROVA_SANITIZE=address,undefined
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE "no-asan|stress"

# The tests that run threads, with ThreadSanitizer: only their programs are built.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_SANITIZE=thread
# (JSON: the plain listing stops at the first program not built yet.)
threaded=$(ctest --test-dir build-tsan -N -L threads -LE stress --show-only=json-v1 |
    python3 -c 'import json, sys; print(" ".join(t["name"] for t in json.load(sys.stdin)["tests"]))')
# shellcheck disable=SC2086 # one target a name
cmake --build build-tsan --target kestrova-convert $threaded
TSAN_OPTIONS="halt_on_error=1 suppressions=$(pwd)/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads -LE stress
