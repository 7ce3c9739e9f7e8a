#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Saves the main screen with 8 goals (two ticked) and 30 sites at 640 x 600 and 1400 x 1000,
# light and dark, as main-<width>x<height>-<light|dark>.png into DIR (docs/shots unless
# given). The real screen over the real services and the emulators, drawn offscreen by
# the layout test's screenshot mode; the dark ones through a stand-in of the desktop
# portal's settings.
#
#   scripts/screenshots.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-docs/shots}")
echo "screenshots.sh: the main screen into $dir"
TARNWICK_SHOTS_DIR=$dir exec scripts/test.sh --target tst_mainlayout -R '^tst_mainlayout$'
