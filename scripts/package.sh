#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package from debian/ with Debian's own tools (dpkg-buildpackage and
# debhelper) into build-package/, or into $TARNWICK_PACKAGE_DIR, and prints the .deb's
# full path. Install it with
#   sudo apt install ./build-package/tarnwick_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=$(realpath -m "${TARNWICK_PACKAGE_DIR:-build-package}")
# The package is built from a copy of the checkout's files (committed or not, but not
# what git ignores): dpkg-buildpackage writes its results beside the source tree, and the
# checkout's own build folders must not end up in the package. The copy's CMake build
# folder is kept from one run to the next, and a file unchanged since the last copy keeps
# that copy's time, so that only what changed is built again.
source=$build/tarnwick
stage=$build/tarnwick.new
objects=obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
rm -rf "$stage"
mkdir -p "$stage"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file || -L $file ]] && printf '%s\0' "$file"; done |
    tar --null --files-from=- -cf - | tar -xmf - -C "$stage"
if [[ -d $source ]]; then
    (cd "$stage" && find . -type f -print0) | while IFS= read -r -d '' file; do
        if cmp -s "$stage/$file" "$source/$file"; then touch -r "$source/$file" "$stage/$file"; fi
    done
    [[ ! -d $source/$objects ]] || mv "$source/$objects" "$stage/$objects"
fi
rm -rf "$source"
mv "$stage" "$source"
rm -f "$build"/tarnwick_*.deb "$build"/tarnwick-dbgsym_*.deb "$build"/tarnwick_*.buildinfo \
    "$build"/tarnwick_*.changes
# -nc: the copy is fresh but for its build folder, which dh_auto_configure brings up to
# date; a clean would only throw that folder away.
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS-}" \
    dpkg-buildpackage -us -uc -b -nc >&2)
deb=$(find "$build" -maxdepth 1 -name 'tarnwick_*.deb' -print -quit)
[[ -n $deb ]] || { echo "package.sh: dpkg-buildpackage made no tarnwick_*.deb in $build" >&2; exit 1; }
realpath "$deb"
