#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The installed package's prerm takes exactly the lines its helper recorded out of
# /etc/hosts on removal, and the resolver module's list; it leaves lines that were there
# before or were added by hand, and keeps them all on an upgrade; a failing helper does
# not fail the removal. Runs as root in a private mount namespace (unshare --mount
# --propagation private): /etc, the record and the lock folder are sandboxes there, the
# machine's own files are never touched.
# Usage: release_on_remove.sh SANDBOX_DIR
# /var/lib/tarnwick and /run/tarnwick must exist (as mount points).
set -euo pipefail
sandbox=$1

helper=/usr/libexec/tarnwick/tarnwick-hosts-helper
prerm=/var/lib/dpkg/info/tarnwick.prerm
record=/var/lib/tarnwick/blocked-names

fail() {
    echo "FAIL: $*"
    exit 1
}

# /etc as an overlay rather than a file bound over /etc/hosts: the helper replaces the
# file by renaming another onto it, which a mount point refuses.
mkdir -p "$sandbox/etc-layer"
mount -t tmpfs tmpfs "$sandbox/etc-layer"
mkdir "$sandbox/etc-layer/upper" "$sandbox/etc-layer/work"
mount -t overlay overlay \
    -o "lowerdir=/etc,upperdir=$sandbox/etc-layer/upper,workdir=$sandbox/etc-layer/work" /etc
mount -t tmpfs -o mode=0755 tmpfs /var/lib/tarnwick
mount -t tmpfs -o mode=0755 tmpfs /run/tarnwick

# kept.example was blocked before Tarnwick came and is not in its record.
base=$'127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n0.0.0.0 kept.example'
printf '%s\n' "$base" >/etc/hosts

hosts_is() {
    [[ $(cat /etc/hosts) == "$1" ]] || fail "$2: /etc/hosts is:"$'\n'"$(cat /etc/hosts)"
}
block() {
    printf '%s\n' "$@" | env -u PKEXEC_UID "$helper" block || fail "the helper's block failed"
}
run_prerm() {
    local status=0
    env -u PKEXEC_UID "$prerm" "$@" 2>"$sandbox/prerm.err" || status=$?
    if ((status != 0)); then
        cat "$sandbox/prerm.err"
        fail "prerm $* exited with $status"
    fi
}

run_prerm remove
hosts_is "$base" "prerm remove with nothing recorded"
# No hosts file and nothing recorded: nothing to say.
mv /etc/hosts /etc/hosts.away
run_prerm remove
[[ ! -s $sandbox/prerm.err ]] || fail "prerm remove without /etc/hosts warned: $(cat "$sandbox/prerm.err")"
mv /etc/hosts.away /etc/hosts

# What 0.1.0, which kept no record, leaves: its lines for the user's list, its
# preferences, no record. The new version's first pass adopts the list's lines and
# blocks; removal then leaves /etc/hosts as it was before Tarnwick.
printf '%s\n' "$base" '0.0.0.0 news.example' '0.0.0.0 www.news.example' >/etc/hosts
printf '%s\n' news.example www.news.example |
    env -u PKEXEC_UID "$helper" adopt || fail "the helper's adopt failed"
block news.example www.news.example
hosts_is "$base"$'\n0.0.0.0 news.example\n0.0.0.0 www.news.example' "the first pass"
run_prerm remove
hosts_is "$base" "prerm remove after the first pass"

# An administrator's line (kept.example) through unblock, block and removal.
block kept.example
printf 'kept.example\n' | env -u PKEXEC_UID "$helper" unblock || fail "unblock failed"
hosts_is "$base" "unblock of the administrator's line"
block kept.example
run_prerm remove
hosts_is "$base" "prerm remove after the administrator's line was blocked"

block news.example www.news.example
blocked=$base$'\n0.0.0.0 news.example\n0.0.0.0 www.news.example'
hosts_is "$blocked" "block"
grep -qx 'news.example 0' "$record" || fail "the helper did not record news.example in $record"
[[ $(cat /etc/tarnwick/blocked-domains) == $'news.example\nwww.news.example' ]] ||
    fail "the helper did not list the sites for the resolver module"
# An administrator's own line after the block.
printf '0.0.0.0 later.example\n' >>/etc/hosts
blocked+=$'\n0.0.0.0 later.example'

for args in 'upgrade 0.2.0' 'failed-upgrade 0.2.0'; do
    # shellcheck disable=SC2086 # the words are the arguments
    run_prerm $args
    hosts_is "$blocked" "prerm $args"
done

run_prerm remove
hosts_is "$base"$'\n0.0.0.0 later.example' "prerm remove"
[[ ! -s $record ]] || fail "prerm remove left $record with: $(cat "$record")"
# The module's list goes with it, so that dpkg can remove its folder.
[[ ! -e /etc/tarnwick/blocked-domains ]] || fail "prerm remove left the resolver module's list"

# A user's enabled background check links the package's timer; removal takes the link out
# and leaves other links alone.
mount -t tmpfs -o mode=0700 tmpfs /root
wants=/root/.config/systemd/user/timers.target.wants
mkdir -p "$wants"
ln -s /usr/lib/systemd/user/tarnwick-check.timer "$wants/tarnwick-check.timer"
ln -s /usr/lib/systemd/user/other.timer "$wants/other.timer"
# As dpkg runs it: its part for the hosts: line then sees this namespace's files only.
DPKG_MAINTSCRIPT_PACKAGE=tarnwick DPKG_MAINTSCRIPT_PACKAGE_INSTCOUNT=0 \
    /var/lib/dpkg/info/tarnwick.postrm remove || fail "postrm remove failed"
[[ ! -L $wants/tarnwick-check.timer ]] || fail "postrm remove left the user's timer link"
[[ -L $wants/other.timer ]] || fail "postrm remove took another timer's link"

# A helper that fails (here: /etc/hosts is no file) only earns a warning.
block news.example
rm /etc/hosts
mkdir /etc/hosts
run_prerm remove
grep -qi warning "$sandbox/prerm.err" ||
    fail "prerm remove said no warning when the helper failed: $(cat "$sandbox/prerm.err")"

# A record that removal could not follow outlives a purge: it still names what Tarnwick
# added. (The folder is a mount point here, so only that branch of postrm can run.)
[[ -s $record ]] || fail "the failed removal did not keep $record"
DPKG_MAINTSCRIPT_PACKAGE=tarnwick DPKG_MAINTSCRIPT_PACKAGE_INSTCOUNT=0 \
    /var/lib/dpkg/info/tarnwick.postrm purge 2>"$sandbox/postrm.err" ||
    fail "postrm purge failed: $(cat "$sandbox/postrm.err")"
[[ -s $record ]] || fail "postrm purge removed $record, which names lines still in /etc/hosts"
grep -q 'kept /var/lib/tarnwick' "$sandbox/postrm.err" ||
    fail "postrm purge did not say why it kept /var/lib/tarnwick: $(cat "$sandbox/postrm.err")"

echo "prerm releases exactly the recorded lines on removal, and only then"
