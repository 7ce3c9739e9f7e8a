#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Local Firebase emulators for the cloud tests.
#
#   scripts/emulators.sh start   start the Auth and Firestore emulators on free loopback
#                                ports and write their variables to $state/env
#   scripts/emulators.sh stop    stop exactly the process groups that start began
#   scripts/emulators.sh env     print the path of the env file (for `source`)
#
# The state (generated firebase.json, process groups, env file, logs) lives in
# build/emulators, or in $TARNWICK_EMULATOR_DIR. With $TARNWICK_EMULATOR_DATA set, the
# accounts and documents are read from that folder at start and written back at stop, so
# that they outlast the emulators (scripts/run.sh); without it every start is empty (the
# tests).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TARNWICK_BUILD_DIR:-build}
state=$(realpath -m "${TARNWICK_EMULATOR_DIR:-$build/emulators}")
project=demo-tarnwick
cloud_cli_firestore=${TARNWICK_FIRESTORE_EMULATOR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud_firestore_emulator}
firebase_bin=$root/node_modules/.bin/firebase
ready_timeout=${TARNWICK_EMULATOR_TIMEOUT:-120}
data=${TARNWICK_EMULATOR_DATA:+$(realpath -m "$TARNWICK_EMULATOR_DATA")}
# Both emulators' exports: firebase-tools' (Auth, and Firestore when it runs its own) and
# the Cloud CLI Firestore emulator's.
firebase_data=${data:+$data/firebase}
firestore_data=${data:+$data/firestore}
firestore_export_name=firestore_export

say() { echo "emulators: $*" >&2; }

# Free ports on 127.0.0.1, all held at once while choosing so that they differ.
free_ports() {
    node -e '
        const net = require("net");
        const n = Number(process.argv[1]);
        const servers = [];
        const ports = [];
        const next = () => {
            if (ports.length === n) {
                servers.forEach((s) => s.close());
                console.log(ports.join(" "));
                return;
            }
            const s = net.createServer();
            s.listen(0, "127.0.0.1", () => { ports.push(s.address().port); servers.push(s); next(); });
        };
        next();' "$1"
}

java_major() {
    command -v java >/dev/null || { echo 0; return; }
    java -version 2>&1 | sed -n '1s/.*version "\([0-9]*\).*/\1/p'
}

# Starts "$@" in a process group of its own and records it under a name.
launch() {
    local name=$1
    shift
    setsid "$@" >"$state/$name.log" 2>&1 </dev/null &
    local pid=$!
    echo "$pid $name" >>"$state/pgids"
}

alive() { kill -0 -- "-$1" 2>/dev/null; }

wait_until_answering() {
    local name=$1 url=$2 pgid=$3
    local deadline=$((SECONDS + ready_timeout))
    while ((SECONDS < deadline)); do
        if curl -sf -o /dev/null --max-time 2 "$url"; then
            return 0
        fi
        if ! alive "$pgid"; then
            say "the $name emulator exited before it answered"
            return 1
        fi
        sleep 0.5
    done
    say "the $name emulator did not answer at $url within ${ready_timeout}s"
    return 1
}

print_logs() {
    local log
    for log in "$state"/*.log; do
        [[ -f $log ]] || continue
        echo "----- $log (last 60 lines) -----" >&2
        tail -n 60 "$log" >&2
    done
}

# Writes the running emulators' accounts and documents to $data; on failure the earlier
# copy stays. Firebase-tools' hub knows its own emulators; the Cloud CLI Firestore
# emulator answers its own export call.
save_data() {
    [[ -n $data && -f $state/env ]] || return 0
    local firestore_host firestore_kind hub_port
    firestore_host=$(sed -n 's/^export FIRESTORE_EMULATOR_HOST=//p' "$state/env")
    firestore_kind=$(sed -n 's/^# firestore: //p' "$state/env")
    hub_port=$(sed -n 's/^# hub port: //p' "$state/env")
    mkdir -p "$data"
    # This run's own hub, by its port: firebase-tools' emulators:export would look the hub
    # up by project, which other runs side by side share.
    rm -rf "$firebase_data.new"
    if curl -sf -o "$state/export.log" --max-time 60 -X POST -H 'Content-Type: application/json' \
        -d "{\"path\": \"$firebase_data.new\", \"initiatedBy\": \"export\"}" \
        "http://127.0.0.1:$hub_port/_admin/export"; then
        rm -rf "$firebase_data" && mv "$firebase_data.new" "$firebase_data"
    else
        say "could not keep the Auth accounts"
        rm -rf "$firebase_data.new"
    fi
    if [[ $firestore_kind == cloud-cli && -n $firestore_host ]]; then
        rm -rf "$firestore_data.new"
        mkdir -p "$firestore_data.new"
        if curl -sf -o /dev/null --max-time 30 -X POST -H 'Content-Type: application/json' \
            -d "{\"database\": \"projects/$project/databases/(default)\", \"export_directory\": \"$firestore_data.new\", \"export_name\": \"$firestore_export_name\"}" \
            "http://$firestore_host/emulator/v1/projects/$project:export"; then
            rm -rf "$firestore_data" && mv "$firestore_data.new" "$firestore_data"
        else
            say "could not keep the Firestore documents"
            rm -rf "$firestore_data.new"
        fi
    fi
    say "kept the accounts and documents in $data"
}

stop() {
    [[ -f $state/pgids ]] || return 0
    save_data
    local pgid name
    while read -r pgid name; do
        alive "$pgid" && kill -TERM -- "-$pgid" 2>/dev/null || true
    done <"$state/pgids"
    local deadline=$((SECONDS + 15))
    while read -r pgid name; do
        while alive "$pgid" && ((SECONDS < deadline)); do sleep 0.2; done
        if alive "$pgid"; then
            say "the $name emulator ignored SIGTERM; killing its process group"
            kill -KILL -- "-$pgid" 2>/dev/null || true
        fi
    done <"$state/pgids"
    rm -f "$state/pgids" "$state/env"
}

start() {
    if [[ -f $state/pgids ]]; then
        say "stopping emulators left from an earlier start"
        stop
    fi
    mkdir -p "$state"
    rm -f "$state"/*.log "$state/env"
    : >"$state/pgids"

    if [[ ! -x $firebase_bin ]]; then
        say "firebase-tools is not installed ($firebase_bin missing); run scripts/setup.sh (npm ci)"
        return 1
    fi
    command -v curl >/dev/null || { say "curl is missing; run scripts/setup.sh"; return 1; }

    # Firestore: the Cloud CLI emulator runs on Java 17; firebase-tools' own needs Java 21.
    local java=$(java_major)
    local firestore_kind=""
    if [[ -x $cloud_cli_firestore ]] && ((java >= 11)); then
        firestore_kind=cloud-cli
    elif ((java >= 21)); then
        firestore_kind=firebase-tools
    elif [[ ! -x $cloud_cli_firestore ]]; then
        say "no Firestore emulator: $cloud_cli_firestore is missing and firebase-tools' own needs Java 21 (found Java ${java:-none})"
        return 1
    else
        say "no Firestore emulator: $cloud_cli_firestore needs Java 11 or later (found Java ${java:-none})"
        return 1
    fi

    local auth_port hub_port logging_port firestore_port
    read -r auth_port hub_port logging_port firestore_port < <(free_ports 4)

    # What an earlier stop kept, if anything.
    local import=()
    [[ -n $firebase_data && -f $firebase_data/firebase-export-metadata.json ]] &&
        import=(--import "$firebase_data")
    local seed=()
    local seed_file=$firestore_data/$firestore_export_name/$firestore_export_name.overall_export_metadata
    [[ -n $firestore_data && -f $seed_file ]] && seed=(--seed_from_export="$seed_file")
    if [[ -n $data ]]; then
        if ((${#import[@]} + ${#seed[@]})); then
            say "reading the accounts and documents kept in $data"
        else
            say "starting empty; the accounts and documents will be kept in $data"
        fi
    fi

    local only=auth firestore_json=""
    if [[ $firestore_kind == firebase-tools ]]; then
        only=auth,firestore
        firestore_json="\"firestore\": {\"host\": \"127.0.0.1\", \"port\": $firestore_port},"
    fi
    cat >"$state/firebase.json" <<EOF
{
  "firestore": { "rules": "$root/firestore.rules" },
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": $auth_port },
    $firestore_json
    "hub": { "host": "127.0.0.1", "port": $hub_port },
    "logging": { "host": "127.0.0.1", "port": $logging_port },
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
EOF

    (
        cd "$state"
        export NO_UPDATE_NOTIFIER=1 FIREBASE_CLI_DISABLE_UPDATE_CHECK=true
        launch auth "$firebase_bin" emulators:start --only "$only" --project "$project" \
            --config "$state/firebase.json" "${import[@]+"${import[@]}"}"
    )
    if [[ $firestore_kind == cloud-cli ]]; then
        launch firestore "$cloud_cli_firestore" start --host=127.0.0.1 --port="$firestore_port" \
            --rules="$root/firestore.rules" "${seed[@]+"${seed[@]}"}"
    fi

    local auth_pgid firestore_pgid
    auth_pgid=$(awk '$2 == "auth" { print $1 }' "$state/pgids")
    firestore_pgid=$(awk '$2 == "firestore" { print $1 }' "$state/pgids")
    [[ -n $firestore_pgid ]] || firestore_pgid=$auth_pgid

    if ! wait_until_answering Auth "http://127.0.0.1:$auth_port/" "$auth_pgid" ||
        ! wait_until_answering Firestore "http://127.0.0.1:$firestore_port/" "$firestore_pgid"; then
        print_logs
        stop
        return 1
    fi

    cat >"$state/env" <<EOF
export FIREBASE_AUTH_EMULATOR_HOST=127.0.0.1:$auth_port
export FIRESTORE_EMULATOR_HOST=127.0.0.1:$firestore_port
export TARNWICK_TEST_PROJECT=$project
# firestore: $firestore_kind
# hub port: $hub_port
EOF
    say "Auth on 127.0.0.1:$auth_port, Firestore ($firestore_kind) on 127.0.0.1:$firestore_port; logs in $state"
}

case ${1:-} in
start) start ;;
stop) stop ;;
env) echo "$state/env" ;;
*)
    echo "usage: $0 start|stop|env" >&2
    exit 2
    ;;
esac
