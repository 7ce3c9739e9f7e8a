#!/bin/sh
# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Headless Chromium keeps a page of blocked.example open, which fetches from its site every
# half second over one keep-alive connection and reports each result to a second server.
# All of it runs in a private network, mount and process namespace: the site's address
# 192.0.2.5 is on the namespace's loopback device, a small name server gives it (after the
# hosts file, as DNS does), and /etc is an overlay in which the real helper blocks the site.
# A block by the browser's own user must end the connection: every later fetch fails. A
# block by another user (the control) ends no connection of this one: the fetches go on.
# Skipped (status 77) without root, unshare, ip, overlayfs, python3 or chromium.
# Usage: chromium_keepalive.sh HELPER [BROWSER]
set -eu
helper=$(realpath "$1")
browser=${2:-$(command -v chromium || true)}

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "private namespaces need root"
[ -n "$browser" ] || skip "chromium is not installed"
for tool in unshare ip python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir -p "$work/www"
cat >"$work/www/index.html" <<'HTML'
<html><body><script>
let n = 0;
async function tick() {
  let result;
  try {
    const reply = await fetch('/a?' + n, {cache: 'no-store'});
    result = reply.ok ? 'ok' : 'failed';
  } catch (e) {
    result = 'failed';
  }
  navigator.sendBeacon('http://192.0.2.6:8000/' + result + '?' + n++);
  setTimeout(tick, 500);
}
tick();
</script></body></html>
HTML
echo site >"$work/www/a"

# Prints what the page reported after a block by PKEXEC_UID $1: "ok", "failed" or "mixed".
visit() {
    unshare --net --mount --pid --fork --mount-proc --propagation private \
        sh -s "$work" "$1" "$browser" "$helper" <<'SCRIPT'
set -eu
work=$1 caller=$2 browser=$3 helper=$4
ip link set lo up
ip addr add 192.0.2.5/32 dev lo
ip addr add 192.0.2.6/32 dev lo
mkdir -p "$work/layer"
mount -t tmpfs tmpfs "$work/layer"
mkdir "$work/layer/upper" "$work/layer/work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/layer/upper,workdir=$work/layer/work" /etc ||
    { echo "no overlay"; exit 0; }
mount -t tmpfs -o mode=0755 tmpfs /run
mount -t tmpfs -o mode=0755 tmpfs /var/lib
rm -rf /etc/tarnwick
printf '127.0.0.1 localhost\n' >/etc/hosts
printf 'hosts: files dns\n' >/etc/nsswitch.conf
printf 'nameserver 127.0.0.1\n' >/etc/resolv.conf

python3 - <<'PY' &
# blocked.example has 192.0.2.5; every other name does not exist.
import socket
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 53))
while True:
    query, sender = server.recvfrom(512)
    end = 12
    while query[end]:
        end += 1 + query[end]
    name = query[12:end + 1].lower()
    qtype = int.from_bytes(query[end + 1:end + 3], "big")
    known = name == b"\x07blocked\x07example\x00"
    answer = (b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04" + bytes([192, 0, 2, 5])
              if known and qtype == 1 else b"")
    header = (query[:2] + (b"\x81\x80" if known else b"\x81\x83") + b"\x00\x01" +
              (b"\x00\x01" if answer else b"\x00\x00") + b"\x00\x00\x00\x00")
    server.sendto(header + query[12:end + 5] + answer, sender)
PY
(cd "$work/www" && exec python3 -m http.server --protocol HTTP/1.1 --bind 192.0.2.5 80) \
    >"$work/site.log" 2>&1 &
: >"$work/reports"
python3 - "$work/reports" <<'PY' &
# Appends each report's path to the file named, as the page sends them.
import http.server, sys
class Reports(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        with open(sys.argv[1], "a") as reports:
            reports.write(self.path.lstrip("/").split("?")[0] + "\n")
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
    def log_message(self, *arguments):
        pass
http.server.HTTPServer(("192.0.2.6", 8000), Reports).serve_forever()
PY
"$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$work/profile" http://blocked.example/ >"$work/browser.log" 2>&1 &
tries=0
until [ "$(grep -c '^ok$' "$work/reports")" -ge 4 ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "the page never reported"; exit 0; }
    sleep 0.1
done
echo blocked.example | PKEXEC_UID=$caller "$helper" block || { echo "block failed"; exit 0; }
echo block >>"$work/reports"
sleep 4
# The first report after the block may be of a fetch made before it.
after=$(sed '1,/^block$/d' "$work/reports" | sed 1d | sort -u)
case $after in
"") echo "no reports" ;;
ok | failed) echo "$after" ;;
*) echo mixed ;;
esac
SCRIPT
}

failed=0
check() { # caller, expected
    got=$(visit "$1")
    [ "$got" != "no overlay" ] || skip "no overlay file system here"
    if [ "$got" = "$2" ]; then
        echo "ok: a block by uid $1 -> the page's fetches $got"
    else
        echo "FAIL: a block by uid $1 -> the page's fetches $got, not $2"
        sed 's/^/  reports: /' "$work/reports"
        grep -v dbus "$work/browser.log" | sed 's/^/  browser: /' | tail -n 20
        failed=1
    fi
    rm -rf "$work/profile"
}
check 0 failed
check 1000 ok
exit "$failed"
