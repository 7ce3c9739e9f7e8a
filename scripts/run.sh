#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Sets up, builds and starts Tarnwick. With no cloud project configured it starts the
# local Auth and Firestore emulators first (a demo project); every window that
# scripts/run.sh starts meanwhile uses the same emulators, and the last one to close stops
# them. Their accounts and documents are kept in build/emulators/data for the next run.
#
#   scripts/run.sh [--computer NAME] [TARNWICK OPTIONS]
#
# --computer NAME starts another computer on this one: its own preferences and data in
# build/computers/NAME, its own keyring (unlocked, in a D-Bus session of its own) and its
# own sandbox hosts file build/computers/NAME/hosts unless --hosts-file names one.
#
# TARNWICK_RUN_PROGRAM, when set, is started in place of build/src/tarnwick, and nothing is
# set up or built (the tests' stand-in for a window).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TARNWICK_BUILD_DIR:-build}
program=${TARNWICK_RUN_PROGRAM:-$build/src/tarnwick}
say() { echo "run.sh: $*" >&2; }

computer=
args=()
while (($#)); do
    case $1 in
    --computer=*) computer=${1#--computer=} ;;
    --computer)
        [[ -n ${2:-} ]] || { say "--computer needs a name"; exit 2; }
        computer=$2
        shift
        ;;
    --) args+=("$@") && break ;;
    *) args+=("$1") ;;
    esac
    shift
done
set -- "${args[@]+"${args[@]}"}"
if [[ -n $computer && ! $computer =~ ^[A-Za-z0-9_-]+$ ]]; then
    say "--computer takes a name of letters, digits, - and _ (a folder in $build/computers)"
    exit 2
fi

if [[ -z ${TARNWICK_RUN_PROGRAM:-} ]]; then
    say "1/4 checking the Debian and npm packages this needs (scripts/setup.sh)"
    scripts/setup.sh
    # What running needs, not the tests and benchmarks (scripts/test.sh builds those).
    say "2/4 building Tarnwick and its helper into $build/"
    scripts/build.sh tarnwick tarnwick-hosts-helper
else
    say "1/4, 2/4 nothing to set up or build: starting $program"
fi

hosts_file=
previous=
for arg in "$@"; do
    [[ $arg == -- ]] && break
    [[ $previous == --hosts-file ]] && hosts_file=$arg
    [[ $arg == --hosts-file=* ]] && hosts_file=${arg#--hosts-file=}
    previous=$arg
done

# Another computer: everything Tarnwick keeps per user, kept per computer instead. The
# preferences file and a cloud configuration are found under XDG_CONFIG_HOME, the keyring's
# files under XDG_DATA_HOME.
if [[ -n $computer ]]; then
    computer_dir=$(realpath -m "$build/computers/$computer")
    mkdir -p "$computer_dir/config" "$computer_dir/data"
    export XDG_CONFIG_HOME=$computer_dir/config XDG_DATA_HOME=$computer_dir/data
    if [[ -z $hosts_file ]]; then
        hosts_file=$computer_dir/hosts
        set -- --hosts-file "$hosts_file" "$@"
    fi
    say "computer \"$computer\": preferences and keyring in $computer_dir, hosts file $hosts_file"
fi

# A sandbox hosts file that does not exist yet starts as a copy of the real one.
if [[ -n $hosts_file && ! -e $hosts_file ]]; then
    cp /etc/hosts "$hosts_file"
    say "$hosts_file did not exist; it starts as a copy of /etc/hosts"
fi

# Another computer's window runs on a D-Bus session of its own, where its keyring is the
# Secret Service, unlocked with a password fixed here: a local trial keeps nothing secret.
# The keyring daemon's sockets go to a runtime folder of its own, so that it never meets
# the desktop's; a Wayland display is then named by its full path. The bus's and the
# daemon's own lines go to build/computers/NAME/session.log, the window's to the terminal.
window() {
    if [[ -z $computer ]]; then
        "$program" "$@"
        return
    fi
    local runtime status=0
    runtime=$(mktemp -d)
    if [[ -n ${WAYLAND_DISPLAY:-} && $WAYLAND_DISPLAY != /* && -n ${XDG_RUNTIME_DIR:-} ]]; then
        export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
    fi
    XDG_RUNTIME_DIR=$runtime dbus-run-session -- bash -c '
        set -euo pipefail
        echo -n tarnwick-local | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec "$@" 2>&3 3>&-
    ' window "$program" "$@" 3>&2 2>"$computer_dir/session.log" || status=$?
    rm -rf "$runtime"
    return "$status"
}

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
    say "4/4 starting $program"
    if [[ -z $computer ]]; then exec "$program" "$@"; fi
    window "$@"
    exit
fi

export TARNWICK_EMULATOR_DIR=$(realpath -m "$build/emulators/local")
# Kept between runs, so that a local account lasts; scripts/test.sh keeps nothing.
export TARNWICK_EMULATOR_DATA=$(realpath -m "$build/emulators/data")

# The windows that use the emulators, one line each: the run.sh's process id and start time
# (a reused id is another process). Read and written under a lock, which is also held while
# the emulators start and stop, so that a window never meets them half up or half down.
windows=$TARNWICK_EMULATOR_DIR/windows
mkdir -p "$TARNWICK_EMULATOR_DIR"
lock() {
    exec 9>>"$TARNWICK_EMULATOR_DIR/windows.lock"
    flock 9
}
unlock() {
    flock -u 9
    exec 9>&-
}
start_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    # Field 22 of stat, the 20th after the command's name.
    awk '{ print $20 }' <<<"$stat"
}
me="$$ $(start_time $$)"
# Keeps the lines of windows still running, less this one's.
prune() {
    local pid started kept=()
    if [[ -f $windows ]]; then
        while read -r pid started; do
            [[ "$pid $started" != "$me" && $(start_time "$pid" || true) == "$started" ]] &&
                kept+=("$pid $started")
        done <"$windows"
    fi
    printf '%s\n' "${kept[@]+"${kept[@]}"}" | sed '/^$/d' >"$windows.new"
    mv "$windows.new" "$windows"
}
leave() {
    lock
    prune
    local others
    others=$(wc -l <"$windows")
    if ((others)); then
        say "the local emulators keep running for the $others other window(s) that scripts/run.sh started"
    else
        say "stopping the local emulators (the last window that used them closed)"
        scripts/emulators.sh stop 9>&- || true
    fi
    unlock
}

lock
trap leave EXIT
prune
if [[ -s $windows && -f $TARNWICK_EMULATOR_DIR/env ]]; then
    say "3/4 using the local Auth and Firestore emulators that another scripts/run.sh started"
else
    say "3/4 no cloud project configured: starting the local Auth and Firestore emulators (half a minute or so)"
    # Not the lock: the emulators outlive this script.
    scripts/emulators.sh start 9>&-
fi
echo "$me" >>"$windows"
unlock
# shellcheck source=/dev/null
source "$(scripts/emulators.sh env)"
say "4/4 starting $program against the local emulators (scripts/goal.sh sets today's goals)"
window "$@"
