#!/bin/sh
# The long loops (label "stress": hundreds of conversions, stops at many moments) on the build
# that scripts/test.sh has made.
set -eu
cd "$(dirname "$0")/.."
ctest --test-dir build --output-on-failure -L stress
