#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up, builds and runs every test through CTest. The cloud tests get the local
# Firebase emulators (scripts/emulators.sh) and an unlocked keyring in a private D-Bus
# session; both are gone again when this script ends, whatever happens.
#
#   scripts/test.sh [--target TARGET]... [CTEST ARGUMENTS]
#
# --target builds only that target (and what it needs) instead of everything: the route
# to one test, e.g. scripts/test.sh --target tst_screens -R tst_screens.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
while [[ ${1:-} == --target ]]; do
    [[ -n ${2:-} ]] || { echo "test.sh: --target needs a target's name" >&2; exit 2; }
    targets+=("$2")
    shift 2
done
build=${TARNWICK_BUILD_DIR:-build}
say() { echo "test.sh: $*" >&2; }

say "1/5 checking the Debian and npm packages that building and testing need (scripts/setup.sh --tests)"
scripts/setup.sh --tests
if ((${#targets[@]})); then
    say "2/5 building ${targets[*]} (and what it needs) into $build/"
else
    say "2/5 building Tarnwick, its helper, the resolver module, the tests and the benchmarks into $build/"
fi
scripts/build.sh "${targets[@]+"${targets[@]}"}"

session_dir=$(mktemp -d)
# Emulator state of this run only, so that runs side by side leave each other alone.
export TARNWICK_EMULATOR_DIR=$(realpath -m "$build/emulators/run-$$")
emulators=$PWD/scripts/emulators.sh
cleanup() {
    rm -rf "$session_dir"
    [[ -f $TARNWICK_EMULATOR_DIR/pgids ]] && say "stopping this run's emulators"
    # Keep the state (and the process groups it names) if stopping failed.
    "$emulators" stop && rm -rf "$TARNWICK_EMULATOR_DIR"
}
trap cleanup EXIT

# Without emulators the cloud tests fail and say why; the others still run.
say "3/5 starting empty Auth and Firestore emulators for this run (half a minute or so)"
if "$emulators" start; then
    # shellcheck source=/dev/null
    source "$("$emulators" env)"
else
    say "the Firebase emulators did not start; the cloud tests (label emulator) will fail"
fi

# The keyring daemon (started here or activated over D-Bus) keeps its files in a
# throw-away directory; the tests themselves see the caller's XDG variables.
say "4/5 starting a private D-Bus session with an unlocked throw-away keyring for the tests"
mkdir -p "$session_dir/data" "$session_dir/runtime"
chmod 700 "$session_dir/runtime"
export TARNWICK_SAVED_XDG_DATA_HOME=${XDG_DATA_HOME-unset}
export TARNWICK_SAVED_XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR-unset}
cd "$build"
# No display of the caller's: a notification server the private bus activates would show
# there and answer the tests' checks. Tests that need a display start their own.
env -u DISPLAY -u WAYLAND_DISPLAY \
    XDG_DATA_HOME=$session_dir/data XDG_RUNTIME_DIR=$session_dir/runtime \
    dbus-run-session -- bash -c '
        set -euo pipefail
        echo -n tarnwick-test |
            gnome-keyring-daemon --unlock --components=secrets >/dev/null
        for name in XDG_DATA_HOME XDG_RUNTIME_DIR; do
            saved=TARNWICK_SAVED_$name
            if [[ ${!saved} == unset ]]; then unset "$name"; else export "$name=${!saved}"; fi
            unset "$saved"
        done
        echo "test.sh: 5/5 running the tests with CTest${*:+ (ctest $*)}" >&2
        exec ctest --output-on-failure --timeout 600 "$@"
    ' ctest-session "$@"
