#!/bin/sh
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Headless Chromium meets the resolver module as the package sets it up: in a private
# mount namespace whose /etc is an overlay holding the package's hosts: line, a list
# naming blocked.example and a resolver that knows nothing, and whose library folder shows
# the built module. A name under the listed site must be answered 0.0.0.0 by the module:
# Chromium then reaches this machine's own port, where a small HTTP server notes the
# request. With the module off the hosts: line, the same name reaches nothing (the
# control). Skipped (status 77) without root, unshare, overlayfs, python3 or chromium; the
# browser is not installed for it.
# Usage: chromium_subdomain.sh MODULE [BROWSER]
set -eu
module=$1
browser=${2:-$(command -v chromium || true)}

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "a private mount namespace needs root"
[ -n "$browser" ] || skip "chromium is not installed"
command -v unshare >/dev/null || skip "unshare is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir -p "$work/modules" "$work/www"
ln -s "$(realpath "$module")" "$work/modules/libnss_tarnwick.so.2"
echo "reached through the module" >"$work/www/marker.html"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# Prints "reached" or "not reached" for one hosts: line.
visit() {
    unshare --mount --propagation private sh -s "$work" "$1" "$browser" "$port" <<'SCRIPT'
set -eu
work=$1 line=$2 browser=$3 port=$4
files=$(ldconfig -p | awk '$1 == "libnss_files.so.2" { print $NF; exit }')
libdir=$(dirname "$(readlink -f "$files")")
mkdir -p "$work/layer"
mount -t tmpfs tmpfs "$work/layer"
mkdir "$work/layer/upper" "$work/layer/work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/layer/upper,workdir=$work/layer/work" /etc ||
    { echo "no overlay"; exit 0; }
mount -t overlay tarnwick-test -o "lowerdir=$work/modules:$libdir" "$libdir"
printf 'hosts:          %s\n' "$line" >/etc/nsswitch.conf
# Nothing listens there: a name that reaches dns is not found at once.
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >/etc/resolv.conf
rm -rf /etc/tarnwick
mkdir -m 0755 /etc/tarnwick
printf 'blocked.example\n' >/etc/tarnwick/blocked-domains
chmod 0644 /etc/tarnwick/blocked-domains
# 0.0.0.0 is this machine: the server on all addresses gets what the module sent there.
(cd "$work/www" && exec python3 -m http.server --bind 0.0.0.0 "$port") \
    >"$work/server.log" 2>&1 &
server=$!
tries=0
until python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "no server"; exit 0; }
    sleep 0.1
done
timeout 60 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" --dump-dom \
    "http://deep.www.blocked.example:$port/marker.html" >"$work/dom" 2>"$work/browser.log" ||
    true
kill "$server"
if grep -q 'GET /marker.html' "$work/server.log"; then echo reached; else echo "not reached"; fi
rm -rf "$work/profile"
umount /etc "$work/layer"
SCRIPT
}

failed=0
check() { # hosts: line, expected
    got=$(visit "$1")
    [ "$got" != "no overlay" ] || skip "no overlay file system here"
    if [ "$got" = "$2" ]; then
        echo "ok: hosts: $1 -> $got"
    else
        echo "FAIL: hosts: $1 -> $got, not $2"
        sed 's/^/  browser: /' "$work/browser.log" | tail -n 20
        failed=1
    fi
}
# What the package makes of Debian's own line, and the same line without the module.
check 'files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname' reached
check 'files mdns4_minimal [NOTFOUND=return] dns myhostname' 'not reached'
exit "$failed"
