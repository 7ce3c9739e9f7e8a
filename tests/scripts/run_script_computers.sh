#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Two windows of scripts/run.sh side by side, the first computer and a second one
# (--computer): they share one set of emulators, which stop only when the last window
# closes, whichever order they close in, and also when the other run.sh was killed without
# cleaning up. The second computer has its own preferences folder, unlocked keyring on a
# D-Bus session of its own, and sandbox hosts file.
# Usage: run_script_computers.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
run=$source_dir/scripts/run.sh
tmp=$(mktemp -d)
state=$tmp/build/emulators/local
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Whatever the caller's emulators and folders, these runs see only their own.
unset FIREBASE_AUTH_EMULATOR_HOST FIRESTORE_EMULATOR_HOST TARNWICK_EMULATOR_DIR TARNWICK_EMULATOR_DATA
export TARNWICK_BUILD_DIR=$tmp/build
export TARNWICK_RUN_PROGRAM=$tmp/window
export XDG_CONFIG_HOME=$tmp/home/config XDG_DATA_HOME=$tmp/home/data
export TARNWICK_TEST_DIR=$tmp
mkdir -p "$tmp/build" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# The window: says what it was given and what it finds, then waits for NAME.quit.
cat >"$tmp/window" <<'WINDOW'
#!/usr/bin/env bash
set -u
name=$TARNWICK_TEST_WINDOW
out=$TARNWICK_TEST_DIR/$name
{
    echo "pid=$$"
    echo "args=$*"
    echo "config=${XDG_CONFIG_HOME:-}"
    echo "data=${XDG_DATA_HOME:-}"
    echo "bus=${DBUS_SESSION_BUS_ADDRESS:-}"
    echo "auth=${FIREBASE_AUTH_EMULATOR_HOST:-}"
    echo "firestore=${FIRESTORE_EMULATOR_HOST:-}"
    if [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
        locked=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
            string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
            awk '/boolean/ { print $3 }')
        keyring=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
            string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ { print $2 }')
        echo "locked=$locked"
        echo "keyring=$keyring"
    fi
} >"$out.new"
mv "$out.new" "$out.report"
while [[ ! -e $out.quit ]]; do sleep 0.2; done
WINDOW
chmod +x "$tmp/window"

pids=()
cleanup() {
    touch "$tmp/first.quit" "$tmp/second.quit"
    local pid
    for pid in "${pids[@]+"${pids[@]}"}"; do wait "$pid" 2>/dev/null || true; done
    TARNWICK_EMULATOR_DIR=$state "$source_dir/scripts/emulators.sh" stop 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

field() { sed -n "s/^$2=//p" "$tmp/$1.report"; }

wait_for_report() {
    local deadline=$((SECONDS + 240))
    while [[ ! -e $tmp/$1.report ]]; do
        if ((SECONDS > deadline)) || ! kill -0 "$2" 2>/dev/null; then
            echo "FAIL: the $1 window never started; run.sh said:"
            cat "$tmp/$1.log"
            exit 1
        fi
        sleep 0.2
    done
}

answering() { curl -s -o /dev/null --max-time 2 "http://$1/"; }

# A process that is gone, or a zombie no one has reaped yet.
ended() { [[ ! -e /proc/$1 ]] || [[ $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) == Z ]]; }

first_pid='' second_pid=''
start_window() {
    local name=$1
    shift
    rm -f "$tmp/$name.quit" "$tmp/$name.report"
    TARNWICK_TEST_WINDOW=$name "$run" "$@" >"$tmp/$name.log" 2>&1 &
    pids+=($!)
    printf -v "${name}_pid" %s "$!"
}

# Ends a window one way or another, and its run.sh with it.
end_window() {
    local name=$1 how=$2
    local pid=${name}_pid
    case $how in
    quit)
        touch "$tmp/$name.quit"
        wait "${!pid}" || fail "$name: run.sh ended with status $? after its window quit"
        ;;
    kill)
        # run.sh killed outright: no cleanup of its own.
        kill -KILL "${!pid}"
        kill "$(field "$name" pid)"
        wait "${!pid}" 2>/dev/null || true
        ;;
    esac
}

# Each case: how the windows end, in that order.
cases=(
    "quit first|quit second"
    "quit second|quit first"
    "kill first|quit second"
)
for case in "${cases[@]}"; do
    echo "--- $case"
    IFS='|' read -r first_end last_end <<<"$case"
    start_window first --hosts-file "$tmp/first-hosts"
    wait_for_report first "$first_pid"
    start_window second --computer second
    wait_for_report second "$second_pid"

    auth=$(field first auth) firestore=$(field first firestore)
    [[ -n $auth && -n $firestore ]] || fail "the first window got no emulators"
    [[ $(field second auth) == "$auth" && $(field second firestore) == "$firestore" ]] ||
        fail "the second computer got other emulators: $(field second auth) $(field second firestore), not $auth $firestore"
    grep -q 'using the local Auth and Firestore emulators that another' "$tmp/second.log" ||
        fail "the second run.sh did not say that it uses the running emulators"

    computer=$tmp/build/computers/second
    [[ $(field first config) == "$XDG_CONFIG_HOME" && $(field first data) == "$XDG_DATA_HOME" ]] ||
        fail "the first computer's folders changed: $(field first config) $(field first data)"
    [[ $(field first args) == "--hosts-file $tmp/first-hosts" ]] || fail "first: arguments $(field first args)"
    [[ $(field second config) == "$computer/config" && $(field second data) == "$computer/data" ]] ||
        fail "the second computer's folders: $(field second config) $(field second data)"
    [[ $(field second args) == "--hosts-file $computer/hosts" ]] || fail "second: arguments $(field second args)"
    cmp -s /etc/hosts "$computer/hosts" || fail "the second computer's hosts file is not a copy of /etc/hosts"
    [[ -n $(field second bus) && $(field second bus) != "$(field first bus)" ]] ||
        fail "the second computer has no D-Bus session of its own"
    [[ $(field second locked) == false ]] || fail "the second computer's keyring is not unlocked: '$(field second locked)'"
    compgen -G "$computer/data/keyrings/*.keyring" >/dev/null ||
        fail "the second computer's keyring is not kept in its own folder"
    keyring=$(field second keyring)

    read -r how name <<<"$first_end"
    end_window "$name" "$how"
    if ! answering "$auth" || ! answering "$firestore"; then
        fail "$case: the emulators stopped while the other window still ran"
    fi

    read -r how name <<<"$last_end"
    end_window "$name" "$how"
    if answering "$auth" || answering "$firestore"; then
        fail "$case: the emulators still run after the last window closed"
    fi
    [[ ! -e $state/pgids ]] || fail "$case: the emulators' process groups are still recorded"
    [[ -z $keyring ]] || ended "$keyring" || fail "$case: the second computer's keyring daemon $keyring outlived it"
    if ((failed)); then
        for name in first second; do
            echo "--- run.sh of the $name window said:"
            cat "$tmp/$name.log"
        done
        exit 1
    fi
done
echo "two windows share the emulators until the last one closes; the second computer keeps its own folders, keyring and hosts file"
