#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs exactly what building, running and testing Tarnwick needs, and nothing that
# is already there. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-declarative-dev qt6-networkauth-dev qt6-svg-dev qt6-qpa-plugins
    qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev libvulkan-dev
    qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
    qml6-module-qtquick-dialogs qml6-module-qttest
    pkexec polkitd util-linux systemd
    dpkg-dev file desktop-file-utils appstream libxml2-utils
    gnome-keyring dbus dbus-x11 xvfb xauth
    openjdk-17-jre-headless nodejs npm curl jq
    # lrelease for the translations, and qt_add_translations that runs it
    qt6-l10n-tools qt6-tools-dev
    # the package's checks: lintian, hardening-check, the licence lint
    lintian devscripts reuse
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# Node may come from elsewhere than Debian (a newer build); only its commands matter.
if command -v node >/dev/null && command -v npm >/dev/null; then
    filtered=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
    missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ -f package-lock.json ]]; then
    stamp=node_modules/.tarnwick-lock
    if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
        echo "Installing the local Firebase emulators, a few minutes the first time"
        npm ci --no-audit --no-fund --loglevel=error
        cp package-lock.json "$stamp"
    fi
fi
