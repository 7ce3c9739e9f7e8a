#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs exactly what building, running and testing Tarnwick needs, and nothing that
# is already there. Safe to run again. With --tests, also what only the tests use: a real
# browser for the resolver module's test.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-declarative-dev qt6-svg-dev qt6-qpa-plugins
    qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev libvulkan-dev
    qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
    qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qt-labs-platform
    pkexec polkitd util-linux systemd
    dpkg-dev file desktop-file-utils appstream libxml2-utils
    gnome-keyring dbus dbus-x11 xvfb xauth
    openjdk-17-jre-headless nodejs npm curl jq
    # lrelease for the translations, and qt_add_translations that runs it
    qt6-l10n-tools qt6-tools-dev
    # the package's checks: lintian, hardening-check, the licence lint
    lintian devscripts reuse
    # the package's build: debhelper; and dh_installnss, which the 0.2.0 package that the
    # package test upgrades from was built with
    debhelper dh-nss
    # the helper's JSON for browser policy files (header-only)
    nlohmann-json3-dev
    # the icon's PNG sizes, rendered from its SVG
    librsvg2-bin
    # the helper's public suffix check, on Debian's list (publicsuffix)
    libpsl-dev publicsuffix
    # site names to their ASCII form (UTS 46)
    libidn2-dev
)
if [[ ${1-} == --tests ]]; then
    # headless Chromium meets a listed site's subdomain through the resolver module
    packages+=(chromium)
    # the administrator prompt on a bare window manager: a real agent, polkitd's prompt
    # found on the X display
    packages+=(policykit-1-gnome openbox xdotool)
    # the resolver bench counts the module's own instructions per lookup under callgrind
    packages+=(valgrind)
    # a real notification server for the notifications' tests (under Xvfb, read with busctl)
    packages+=(dunst)
    # a real desktop panel that hosts the status icon (its status notifier plugin)
    packages+=(lxqt-panel)
fi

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
    echo "setup.sh: installing the Debian packages ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ -f package-lock.json ]]; then
    stamp=node_modules/.tarnwick-lock
    if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
        echo "setup.sh: installing firebase-tools, which runs the local Auth emulator, into node_modules/"
        echo "setup.sh:   with npm ci, exactly as package-lock.json pins it (a minute or so the first time)"
        # Only errors: the tree's deprecation notices ask nothing of a user. The two packages
        # with install scripts (re2, for the Hosting emulator; protobufjs, a version check)
        # are denied them in package.json's allowScripts: the emulators used here need
        # neither, and the install then builds nothing.
        npm ci --no-audit --no-fund --loglevel=error
        cp package-lock.json "$stamp"
        echo "setup.sh: firebase-tools $(node -p 'require("./node_modules/firebase-tools/package.json").version') is installed in node_modules/"
    fi
fi

# The Cloud Firestore emulator is not in Debian: say where it comes from when it is missing.
firestore_emulator=${TARNWICK_FIRESTORE_EMULATOR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud_firestore_emulator}
java_major=$(java -version 2>&1 | sed -n '1s/.*version "\([0-9]*\).*/\1/p')
if [[ ! -x $firestore_emulator ]] && ((${java_major:-0} < 21)); then
    cat >&2 <<'TEXT'
setup.sh: no Cloud Firestore emulator here; the local runs and the cloud tests need one of:
  - google-cloud-cli-firestore-emulator from Google's apt repository (not Debian's), with
    the Java 17 that this script installed: see https://cloud.google.com/sdk/docs/install#deb
  - or Java 21 (not in Debian 12), for the emulator that firebase-tools brings itself.
TEXT
fi
