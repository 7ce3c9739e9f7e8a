#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The desktop's Tarnwick runs once per session: a second start on the same files hands
# over to the first (which shows its window) and ends; a trial run on its own hosts file,
# or a start in another session, runs beside it.
#
#   single_instance.sh TARNWICK
set -euo pipefail
tarnwick=$(realpath "$1")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

if [[ -z ${TARNWICK_SINGLE_INSTANCE_BUS-} ]]; then
    # A session bus of this test's own, and files of its own: nothing of the caller's.
    export TARNWICK_SINGLE_INSTANCE_BUS=1
    exec env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
        TARNWICK_SINGLE_INSTANCE_BUS=1 LANG=C.UTF-8 \
        dbus-run-session -- bash "$0" "$@"
fi

fail() { echo "single_instance: $*" >&2; exit 1; }
owner() { busctl --user --no-pager status app.tarnwick.Tarnwick 2>/dev/null | sed -n 's/^PID=//p'; }

"$tarnwick" > "$work/first.log" 2>&1 &
first=$!
for _ in $(seq 100); do [[ -n $(owner) ]] && break; sleep 0.1; done
[[ $(owner) == "$first" ]] || fail "the first start does not own app.tarnwick.Tarnwick: $(cat "$work/first.log")"

# A second start on the same files ends at once, and the first one shows its window.
timeout 20 "$tarnwick" > "$work/second.log" 2>&1 || fail "the second start failed: $(cat "$work/second.log")"
for _ in $(seq 50); do grep -q "a second start" "$work/first.log" && break; sleep 0.1; done
grep -q "a second start" "$work/first.log" || fail "the first start was not asked: $(cat "$work/first.log")"
kill -0 "$first" || fail "the first start ended"

# A trial run on its own hosts file runs beside it.
cp /etc/hosts "$work/hosts"
"$tarnwick" --hosts-file "$work/hosts" > "$work/trial.log" 2>&1 &
trial=$!
sleep 3
kill -0 "$trial" || fail "the trial run did not stay: $(cat "$work/trial.log")"
[[ $(owner) == "$first" ]] || fail "the trial run took the name"

# Once the first has ended, a new start owns the name again.
kill "$first" "$trial"; wait "$first" "$trial" 2>/dev/null || true
"$tarnwick" > "$work/third.log" 2>&1 &
third=$!
for _ in $(seq 100); do [[ -n $(owner) ]] && break; sleep 0.1; done
[[ $(owner) == "$third" ]] || fail "a start after the first ended does not own the name"
echo "single_instance: passed"
