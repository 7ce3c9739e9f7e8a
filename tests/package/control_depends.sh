#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# debian/control's Build-Depends hold every QML module its Depends holds: qmlcachegen
# compiles a screen ahead of time only where the modules it imports are there at build
# time, so a build without one ships less compiled QML.
# Usage: control_depends.sh DEBIAN_CONTROL
set -euo pipefail
control=$1

# The names in one field of the control file: continuation lines included, comments,
# versions and architecture lists left out, one name a line.
names() {
    awk -v field="$1" '
        /^#/ { next }
        /^[^ \t]/ { inside = (index($0, field ":") == 1); if (inside) sub(/^[^:]*:/, "") }
        inside { print }
    ' "$control" | tr ',|' '\n\n' | sed -e 's/[([].*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' |
        grep -v '^$' | sort -u
}

build_depends=$(names Build-Depends)
depends=$(names Depends)
qml_modules=$(grep '^qml6-module-' <<<"$depends") || {
    echo "FAIL: Depends holds no qml6-module-* package: is $control read right?"
    exit 1
}
missing=$(comm -23 <(printf '%s\n' "$qml_modules") <(printf '%s\n' "$build_depends"))
if [[ -n $missing ]]; then
    echo "FAIL: Build-Depends lacks the QML modules that Depends holds:" $missing
    exit 1
fi
echo "Build-Depends holds every QML module of Depends:" $qml_modules
