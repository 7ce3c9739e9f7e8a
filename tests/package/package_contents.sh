#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# What the built .deb holds, unpacked into a temporary folder (nothing installed): a
# program that names no folder it was built in, the icon the polkit prompt and the menu
# name as PNG at the theme's sizes beside the SVG, and the Recommends.
# Usage: package_contents.sh DEB PACKAGE_BUILD_DIR
set -euo pipefail
deb=$1
build_dir=$(realpath "$2")

fail() {
    echo "FAIL: $*"
    exit 1
}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

# A build folder may lie where any user can write (/tmp): the program must not offer to
# run anything from it, nor name it at all. Its strings in both encodings (Qt's literals
# are UTF-16).
program=$unpacked/usr/bin/tarnwick
for encoding in s l; do
    found=$(strings -a -e"$encoding" "$program" | grep -F -e "$build_dir" -e /obj-"$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"/) &&
        fail "/usr/bin/tarnwick names its build folder: $found"
done

# One icon name for the menu entry and the polkit prompt, in every size a theme looks up
# first, as PNG: an agent without an SVG loader still shows it.
icon=$(sed -n 's/^Icon=//p' "$unpacked/usr/share/applications/app.tarnwick.Tarnwick.desktop")
policy_icon=$(xmllint --nonet --xpath 'string(/policyconfig/icon_name)' \
    "$unpacked/usr/share/polkit-1/actions/app.tarnwick.Tarnwick.policy")
[[ $icon == app.tarnwick.Tarnwick && $policy_icon == "$icon" ]] ||
    fail "the desktop entry's icon is '$icon' and the policy's '$policy_icon'"
[[ -f $unpacked/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable $icon.svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [[ -f $png ]] || fail "the package has no ${size}x${size} $icon.png"
    [[ $(file -b "$png") == "PNG image data, $size x $size, "* ]] ||
        fail "${size}x${size}/apps/$icon.png is $(file -b "$png")"
done

# Agents the program can start itself where none runs, then any other (a desktop's own).
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == 'policykit-1-gnome | lxpolkit | mate-polkit | polkit-kde-agent-1 | lxqt-policykit | polkit-1-auth-agent' ]] ||
    fail "Recommends is '$recommends'"

# The background check's user units, and the offer to unblock that the check starts: run
# by the installed program, and static (no [Install]: nothing enables it, the check starts it).
units=$unpacked/usr/lib/systemd/user
for unit in tarnwick-check.service tarnwick-check.timer tarnwick-unblock-offer.service; do
    [[ -f $units/$unit ]] || fail "the package has no user unit $unit"
done
offer=$units/tarnwick-unblock-offer.service
grep -qx 'ExecStart=/usr/bin/tarnwick --offer-unblock' "$offer" || fail "$offer runs: $(grep ExecStart "$offer")"
! grep -q '^\[Install\]' "$offer" || fail "$offer can be enabled"

echo "the package's program names no build folder; its icon comes as PNG at every size; its user units are there"
