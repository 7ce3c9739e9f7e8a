#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package (installed under /usr) into build-package/, or into
# $TARNWICK_PACKAGE_DIR, and prints the .deb's full path. Install it with
#   sudo apt install ./build-package/tarnwick_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=${TARNWICK_PACKAGE_DIR:-build-package}
# The prefix is given every time: the application looks for its helper and polkit policy
# under it, and polkit reads policies from /usr/share only.
# Debian's hardening flags for both programs, given on every run (CMake reads CXXFLAGS and
# LDFLAGS only when the cache is new, and CPPFLAGS never).
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    "-DCMAKE_CXX_FLAGS=$(flag CPPFLAGS) $(flag CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)" >&2
cmake --build "$build" --parallel "$(nproc)" --target tarnwick tarnwick-hosts-helper >&2
rm -f "$build"/tarnwick_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(find "$build" -maxdepth 1 -name 'tarnwick_*.deb' -print -quit)
[[ -n $deb ]] || { echo "package.sh: cpack made no tarnwick_*.deb in $build" >&2; exit 1; }
realpath "$deb"
