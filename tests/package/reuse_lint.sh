#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Every file in the source tree states its copyright and licence (REUSE).
# Usage: reuse_lint.sh SOURCE_DIR
set -euo pipefail
command -v reuse >/dev/null || { echo "SKIP: reuse is not installed"; exit 77; }
cd "$1"
reuse lint
