#!/usr/bin/env bash
# Sets up, builds and starts Tarnwick.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec "${TARNWICK_BUILD_DIR:-build}/src/tarnwick" "$@"
