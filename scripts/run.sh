#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up, builds and starts Tarnwick. With no cloud project configured it starts the
# local Auth and Firestore emulators first (a demo project), and stops them on exit; their
# accounts and documents are kept in build/emulators/data for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TARNWICK_BUILD_DIR:-build}
binary=$build/src/tarnwick
say() { echo "run.sh: $*" >&2; }

say "1/4 checking the Debian and npm packages this needs (scripts/setup.sh)"
scripts/setup.sh
# What running needs, not the tests and benchmarks (scripts/test.sh builds those).
say "2/4 building Tarnwick and its helper into $build/"
scripts/build.sh tarnwick tarnwick-hosts-helper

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
    say "3/4 a cloud project is configured: no local emulators"
    say "4/4 starting $binary"
    exec "$binary" "$@"
fi

export TARNWICK_EMULATOR_DIR=$(realpath -m "$build/emulators/local")
# Kept between runs, so that a local account lasts; scripts/test.sh keeps nothing.
export TARNWICK_EMULATOR_DATA=$(realpath -m "$build/emulators/data")
trap 'say "stopping the local emulators"; scripts/emulators.sh stop' EXIT
say "3/4 no cloud project configured: starting the local Auth and Firestore emulators (half a minute or so)"
scripts/emulators.sh start
# shellcheck source=/dev/null
source "$(scripts/emulators.sh env)"
say "4/4 starting $binary against the local emulators (scripts/goal.sh sets today's goals)"
"$binary" "$@"
