#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The administrator prompt of an unblock on a bare window manager: Xvfb and openbox, no
# desktop session, no autostart, no agent running. The real pkexec and a real polkitd on a
# private system bus, in a private mount namespace. polkit asks libsystemd for the
# caller's session, which reads it from the caller's cgroup and /run/systemd/sessions: the
# test makes both for one session of the user nobody, as logind would. Tarnwick's unblock
# runs as nobody in that session: pkexec finds no agent, Tarnwick starts policykit-1-gnome's
# and asks again, and the agent's "Authenticate" window appears on the display. Dismissed,
# pkexec ends with 126 and the hosts file is as it was.
# Usage: prompt_on_bare_window_manager.sh DRIVER
set -euo pipefail
driver=$1
agent=/usr/lib/policykit-1-gnome/polkit-gnome-authentication-agent-1
polkitd=/usr/lib/polkit-1/polkitd

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*"
    for log in "${work-}"/*.log; do
        [[ -s $log ]] && { echo "--- $log"; cat "$log"; }
    done
    exit 1
}

[[ $(id -u) == 0 ]] || skip "polkitd, a system bus and a session cgroup need root"
for tool in Xvfb openbox xdotool xprop dbus-daemon dbus-send unshare setpriv pkexec; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for program in "$agent" "$polkitd"; do
    [[ -x $program ]] || skip "$program is not installed"
done

if [[ -z ${TARNWICK_PROMPT_TEST_INSIDE-} ]]; then
    exec unshare --mount --propagation private env TARNWICK_PROMPT_TEST_INSIDE=1 bash "$0" "$@"
fi

work=$(mktemp -d)
chmod 755 "$work"
session=tw$$
cgroup=/sys/fs/cgroup/user.slice/user-65534.slice/session-$session.scope
pids=()
made=()

cleanup() {
    # Every process of the session: the driver, the agent it started, their buses.
    if [[ -f $cgroup/cgroup.procs ]]; then
        for _ in 1 2 3 4 5; do
            mapfile -t left <"$cgroup/cgroup.procs"
            ((${#left[@]})) || break
            kill "${left[@]}" 2>/dev/null || true
            sleep 0.2
        done
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for ((i = ${#made[@]} - 1; i >= 0; i--)); do rmdir "${made[i]}" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# libsystemd reads the session from the unified hierarchy's path, as on a systemd machine.
if [[ $(stat -f -c %T /sys/fs/cgroup) != cgroup2fs ]]; then
    mount -t tmpfs tmpfs /sys/fs/cgroup
    mount -t cgroup2 none /sys/fs/cgroup || skip "cgroup2 cannot be mounted here"
fi
for dir in /sys/fs/cgroup/user.slice /sys/fs/cgroup/user.slice/user-65534.slice "$cgroup"; do
    [[ -d $dir ]] && continue
    mkdir "$dir" || skip "cannot make the cgroup $dir"
    made+=("$dir")
done

# A /run of the test's own: the system bus, and logind's record of the one session.
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -p /run/dbus /run/systemd/sessions /run/systemd/seats /run/systemd/users /run/systemd/system
printf '%s\n' UID=65534 USER=nobody ACTIVE=1 IS_DISPLAY=1 STATE=active REMOTE=0 TYPE=x11 \
    CLASS=user SEAT=seat0 >"/run/systemd/sessions/$session"
printf '%s\n' IS_SEAT0=1 CAN_MULTI_SESSION=1 "ACTIVE=$session" "SESSIONS=$session" \
    >/run/systemd/seats/seat0
printf '%s\n' NAME=nobody STATE=active "SESSIONS=$session" "DISPLAY=$session" \
    >/run/systemd/users/65534
# The file an unblock would edit.
cp /etc/hosts "$work/hosts"
cp /etc/hosts "$work/hosts.before"
mount --bind "$work/hosts" /etc/hosts

dbus-daemon --system --fork --print-pid >"$work/system-bus.pid" 2>"$work/system-bus.log"
pids+=("$(cat "$work/system-bus.pid")")
"$polkitd" --no-debug >"$work/polkitd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
        /org/freedesktop/PolicyKit1/Authority org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.PolicyKit1.Authority string:BackendName >/dev/null 2>&1 && break
    sleep 0.1
done || true
dbus-send --system --print-reply --dest=org.freedesktop.PolicyKit1 \
    /org/freedesktop/PolicyKit1/Authority org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.PolicyKit1.Authority string:BackendName >/dev/null ||
    fail "polkitd does not answer on the private system bus"

# The display and a plain window manager, nothing else.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=:$number
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

! pgrep -u 65534 -f "$agent" >/dev/null || fail "an agent already runs for nobody"

# Tarnwick's unblock as nobody, in the session, with a session bus of its own.
home=$work/home
mkdir "$home"
chown 65534:65534 "$home"
in_session() {
    bash -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$cgroup" \
        setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        NO_AT_BRIDGE=1 "$@"
}
in_session dbus-daemon --session --fork --print-address >"$work/session-bus.address" \
    2>"$work/session-bus.log"
bus=$(cat "$work/session-bus.address")
in_session env DBUS_SESSION_BUS_ADDRESS="$bus" QT_LOGGING_RULES='tarnwick.blocking.debug=true' \
    "$driver" >"$work/driver.out" 2>"$work/driver.log" &
driver_pid=$!

window=
for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^Authenticate$' 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && break
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $window ]] || fail "no Authenticate window appeared; Tarnwick said: $(cat "$work/driver.out")"

# The window is the agent's that Tarnwick started, in the session, after pkexec found none.
started=$(pgrep -u 65534 -f "^$agent") || fail "no agent runs for nobody"
grep -qx "$started" "$cgroup/cgroup.procs" || fail "the agent $started is not in the session"
grep -qF "No authentication agent answered pkexec: started $agent" "$work/driver.log" ||
    fail "Tarnwick did not say it started the agent"

xdotool windowactivate --sync "$window" key --clearmodifiers Escape ||
    xdotool key --window "$window" Escape
status=0
wait "$driver_pid" || status=$?
said=$(cat "$work/driver.out")
((status == 1)) || fail "the driver exited with $status: $said"
[[ $said == "Error: the administrator's prompt was dismissed, so nothing changed: try again (pkexec exited with code 126)"* ]] ||
    fail "the dismissed prompt ended as: $said"
# pkexec's own words stay in the printed line; the screen says it in Tarnwick's.
grep -qxF "Shown: The administrator's prompt was closed: nothing changed." "$work/driver.log" ||
    fail "the screen's text of the dismissed prompt: $(grep '^Shown: ' "$work/driver.log")"
grep -qxF "Dismissed: yes" "$work/driver.log" || fail "the dismissed prompt was not read as one"
cmp -s "$work/hosts" "$work/hosts.before" || fail "the hosts file changed"
echo "pkexec found no agent; Tarnwick started $agent; its Authenticate window appeared on openbox and was dismissed"
