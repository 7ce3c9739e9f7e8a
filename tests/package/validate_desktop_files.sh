#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The desktop entry and the AppStream metainfo as the desktop's own validators see them,
# and the polkit policy against polkit's document type.
# Usage: validate_desktop_files.sh RESOURCES_DESKTOP_DIR BUILT_POLICY
set -euo pipefail
desktop_dir=$1
policy=$2
failed=0

# It exits 0 on warnings; only its hints are acceptable.
out=$(desktop-file-validate "$desktop_dir/app.tarnwick.Tarnwick.desktop" 2>&1) || failed=1
if grep -v ': hint: ' <<<"$out" | grep -q .; then
    failed=1
fi
[[ -z $out ]] || echo "$out"

appstreamcli validate --no-net --strict "$desktop_dir/app.tarnwick.Tarnwick.metainfo.xml" ||
    failed=1

xmllint --noout --nonet --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" || failed=1

if ((failed)); then
    echo "FAIL: see the validators' lines above"
    exit 1
fi
echo "desktop entry, metainfo and polkit policy are valid"
