#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up, builds and starts Tarnwick. With no cloud project configured it starts the
# local Auth and Firestore emulators first (a demo project), and stops them on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# What running needs, not the tests and benchmarks (scripts/test.sh builds those).
scripts/build.sh tarnwick tarnwick-hosts-helper
build=${TARNWICK_BUILD_DIR:-build}
binary=$build/src/tarnwick

# A sandbox hosts file that does not exist yet starts as a copy of the real one.
hosts_file=
previous=
for arg in "$@"; do
    [[ $previous == --hosts-file ]] && hosts_file=$arg
    [[ $arg == --hosts-file=* ]] && hosts_file=${arg#--hosts-file=}
    previous=$arg
done
if [[ -n $hosts_file && ! -e $hosts_file ]]; then
    cp /etc/hosts "$hosts_file"
    echo "run.sh: $hosts_file did not exist; it starts as a copy of /etc/hosts" >&2
fi

configured() {
    local arg dir name
    for arg in "$@"; do [[ $arg == --config || $arg == --config=* ]] && return 0; done
    [[ -n ${FIREBASE_AUTH_EMULATOR_HOST:-} ]] && return 0
    for dir in "${XDG_CONFIG_HOME:-$HOME/.config}/tarnwick" /etc/tarnwick; do
        for name in tarnwick.json GoogleService-Info.plist google-services.json; do
            [[ -f $dir/$name ]] && return 0
        done
    done
    return 1
}

if configured "$@"; then
    exec "$binary" "$@"
fi

export TARNWICK_EMULATOR_DIR=$(realpath -m "$build/emulators/local")
trap 'scripts/emulators.sh stop' EXIT
scripts/emulators.sh start
# shellcheck source=/dev/null
source "$(scripts/emulators.sh env)"
echo "run.sh: no cloud project configured; using the local emulators (scripts/goal.sh sets today's goals)" >&2
"$binary" "$@"
