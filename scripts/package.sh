#!/usr/bin/env bash
# Builds the Debian package into build-package/: prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=${TARNWICK_PACKAGE_DIR:-build-package}
if [[ ! -f $build/build.ninja ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
fi
cmake --build "$build" --parallel "$(nproc)" --target tarnwick tarnwick-hosts-helper >&2
(cd "$build" && cpack -G DEB >&2)
ls -t "$build"/tarnwick_*.deb | head -1
