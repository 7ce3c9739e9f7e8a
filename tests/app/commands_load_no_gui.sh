#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The commands and the check load no GUI library: the program needs none of them, linked
# or loaded at run time, and only its window module does.
# Usage: commands_load_no_gui.sh PROGRAM WINDOW_MODULE
set -euo pipefail
program=$1
module=$2
gui='libQt6(Gui|Quick|QuickControls2|OpenGL)\.so|libEGL|libGLX|libX11|libxkbcommon|libfontconfig'
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ldd "$program" | grep -E "$gui"; then
    echo "FAIL: $program links a GUI library"
    failed=1
fi
if ! ldd "$module" | grep -qE 'libQt6Quick\.so'; then
    echo "FAIL: $module does not link Qt Quick: is it the window module?"
    failed=1
fi

# Runs that end early (no configuration, a mistyped command) and --version: whatever the
# program loads on its own on the way (plugins included) shows in the loader's list.
printf '127.0.0.1 localhost\n' >"$work/hosts"
while IFS= read -r arguments; do
    # shellcheck disable=SC2086 # the words of each row
    LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loaded XDG_CONFIG_HOME=$work/config \
        XDG_RUNTIME_DIR=$work "$program" $arguments >/dev/null 2>&1 || true
    if cat "$work"/loaded.* | grep -E "file=.*($gui)"; then
        echo "FAIL: 'tarnwick $arguments' loaded a GUI library"
        failed=1
    fi
    if ! cat "$work"/loaded.* | grep -qE 'file=libQt6Core\.so'; then
        echo "FAIL: no loader output for 'tarnwick $arguments'"
        failed=1
    fi
    rm -f "$work"/loaded.*
done <<ROWS
--version
--check --hosts-file $work/hosts --config $work/none.json
status --hosts-file $work/hosts --config $work/none.json
goals --hosts-file $work/hosts --config $work/none.json
sites --hosts-file $work/hosts --config $work/none.json
goals frobnicate
ROWS
exit "$failed"
