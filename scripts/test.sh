#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build=${TARNWICK_BUILD_DIR:-build}
cd "$build"
ctest --output-on-failure --timeout 600 "$@"
