#!/bin/sh
# Builds Kestrova and runs the whole test suite, then the sanitizer runs.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

# The same suite with AddressSanitizer and UndefinedBehaviorSanitizer.
scripts/build.sh build-asan -DKESTROVA_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-asan

# The tests that run threads, with ThreadSanitizer.
scripts/build.sh build-tsan -DKESTROVA_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1 suppressions=$(pwd)/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads
