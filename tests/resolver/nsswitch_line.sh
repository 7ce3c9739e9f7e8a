#!/bin/sh
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The package's edit of the hosts: line (src/resolver/nsswitch-hosts.sh, as its preinst,
# postinst and postrm run it) on a table of real nsswitch.conf files under DPKG_ROOT:
# install changes exactly one word or nothing, with one line that says which and why; a
# second configure (an upgrade) changes nothing more; removal and purge give back the file
# byte for byte, leave nothing in /etc, and take out only the word the package added.
# Usage: nsswitch_line.sh SOURCE_DIR
set -eu
source_dir=$1
# shellcheck source=src/resolver/nsswitch-hosts.sh
. "$source_dir/src/resolver/nsswitch-hosts.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
export DPKG_ROOT="$root"
failed=0
fail() {
    echo "FAIL $name: $*"
    failed=1 row_failed=1
}

# Debian's file around the rows' lines, so that no other line changes either: its blank
# lines, an indented comment, tabs, and trailing blanks.
head='# /etc/nsswitch.conf\n#\n\npasswd:         files systemd\ngroup:\tfiles systemd  \n'
tail='networks:       files\n  # services: db\nservices:       db files\t\n'

# Runs a maintainer script's part as dpkg would: "$1" names it, the rest are its arguments.
script() {
    _part=$1
    shift
    (set -e && "$_part" "$@") 2>>"$work/said"
}
# The bytes of every file under the root but the state: nothing may be left in /etc.
listing() { (cd "$root" && find . -path ./var -prune -o -print | LC_ALL=C sort); }

# row NAME HOW BEFORE INSTALLED [REMOVED] [SAID]
# HOW: install, upgrade-0.1.0 (no module then), upgrade-0.2.0 (dh_installnss put the word
#   there), link (nsswitch.conf a link to a file of another owner and mode), none (no file).
# BEFORE, INSTALLED and REMOVED are printf formats of the lines between head and tail;
# REMOVED is BEFORE unless given. SAID: a pattern of the one line said on install.
row() {
    name=$1 how=$2 row_failed=0
    rm -rf "$root" "$work/said"
    mkdir -p "$root/etc" "$root/var/lib"
    conf=$root/etc/nsswitch.conf
    file=$conf
    if [ "$how" = link ]; then
        mkdir "$root/etc/nss"
        file=$root/etc/nss/switch.conf
        ln -s nss/switch.conf "$conf"
    fi
    if [ "$how" != none ]; then
        # shellcheck disable=SC2059 # the rows are formats
        printf "$head$3$tail" >"$file"
    fi
    owner=$(id -u):$(id -g)
    if [ "$how" = link ]; then
        [ "$(id -u)" != 0 ] || owner=65534:65534
        chown "$owner" "$file"
        chmod 0640 "$file"
    fi
    # shellcheck disable=SC2059
    printf "$head$4$tail" >"$work/installed"
    # shellcheck disable=SC2059
    printf "$head${5:-$3}$tail" >"$work/removed"
    before=$(listing)

    case $how in
        upgrade-*)
            script tarnwick_nss_preinst upgrade "${how#upgrade-}"
            script tarnwick_nss_add configure "${how#upgrade-}"
            ;;
        *)
            script tarnwick_nss_preinst install
            script tarnwick_nss_add configure
            ;;
    esac
    if [ "$how" = none ]; then
        [ ! -e "$conf" ] || fail "install made $conf"
    elif ! cmp -s "$file" "$work/installed"; then
        fail "installed, the file is:"
        cat -A "$file"
    fi
    said=$(cat "$work/said")
    if [ "${6-}" = nothing ]; then
        [ -z "$said" ] || fail "install said '$said'"
    elif [ "$(wc -l <"$work/said")" != 1 ] ||
        ! printf '%s' "$said" | grep -q -E "${6:-put \"tarnwick\" before \"dns\"}"; then
        fail "install said '$said'"
    fi
    if [ "$how" = link ]; then
        [ -L "$conf" ] || fail "the link became a file"
        [ "$(stat -c '%u:%g %a' "$file")" = "$owner 640" ] ||
            fail "the link's target is $(stat -c '%u:%g %a' "$file")"
    fi

    # An upgrade to a later version changes nothing more.
    : >"$work/said"
    script tarnwick_nss_preinst upgrade 0.3.0
    script tarnwick_nss_add configure 0.3.0
    if [ "$how" != none ] && ! cmp -s "$file" "$work/installed"; then
        fail "a second configure changed the file"
    fi

    script tarnwick_nss_remove remove
    script tarnwick_nss_purge purge
    if [ "$how" != none ] && ! cmp -s "$file" "$work/removed"; then
        fail "removed, the file is:"
        cat -A "$file"
    fi
    [ "$(listing)" = "$before" ] || fail "purged, the files are: $(listing)"
    [ ! -e "$root$tarnwick_nss_state" ] || fail "purge left $tarnwick_nss_state"
    [ "$row_failed" = 1 ] || echo "ok: $name"
}

row 'base-files' install 'hosts:          files dns\n' 'hosts:          files tarnwick dns\n'
row 'libnss-mdns, the desktop default' install \
    'hosts:          files mdns4_minimal [NOTFOUND=return] dns myhostname\n' \
    'hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname\n'
row 'resolve, not dns' install \
    'hosts:          files resolve [!UNAVAIL=return] dns myhostname\n' \
    'hosts:          files tarnwick resolve [!UNAVAIL=return] dns myhostname\n' '' 'before "resolve"'
row 'mymachines first' install \
    'hosts:          mymachines resolve [!UNAVAIL=return] files myhostname dns\n' \
    'hosts:          mymachines tarnwick resolve [!UNAVAIL=return] files myhostname dns\n' '' \
    'before "resolve"'
row 'tabs and trailing blanks' install 'hosts:\tfiles\tdns\t \n' 'hosts:\tfiles\ttarnwick dns\t \n'
row 'an action right after dns' install 'hosts: files dns[!UNAVAIL=return] myhostname\n' \
    'hosts: files tarnwick dns[!UNAVAIL=return] myhostname\n'
row 'indented, a blank before the colon' install '  hosts : files dns\n' '  hosts : files tarnwick dns\n'
row 'a comment right after dns' install 'hosts: files dns#comment\n' 'hosts: files tarnwick dns#comment\n'
row 'dns in a comment only' install 'hosts: files #dns\n' 'hosts: files #dns\n' '' 'neither dns nor resolve'
row 'dns in an action group only' install 'hosts: files [dns=return] myhostname\n' \
    'hosts: files [dns=return] myhostname\n' '' 'neither dns nor resolve'
row 'neither dns nor resolve' install 'hosts:          files mdns4 dnsmasq\n' \
    'hosts:          files mdns4 dnsmasq\n' '' 'neither dns nor resolve'
row 'two hosts: lines, glibc reads the last' install \
    'hosts: files resolve\n#hosts: files dns\nhosts: files dns\n' \
    'hosts: files resolve\n#hosts: files dns\nhosts: files tarnwick dns\n'
row 'tarnwick added by hand' install 'hosts: files tarnwick dns\n' 'hosts: files tarnwick dns\n' '' \
    'already names tarnwick'
row 'a link to a file of another owner' link 'hosts: files dns\n' 'hosts: files tarnwick dns\n'
row 'no hosts: line' install '' '' '' 'no hosts: line'
row 'upgrade from a version without the module' upgrade-0.1.0 \
    'hosts:          files mdns4_minimal [NOTFOUND=return] dns myhostname\n' \
    'hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname\n'
# dh_installnss's word is the package's: it stays on the upgrade and goes on removal.
row 'upgrade from a version that put it there' upgrade-0.2.0 \
    'hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname\n' \
    'hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname\n' \
    'hosts:          files mdns4_minimal [NOTFOUND=return] dns myhostname\n' nothing
row 'no nsswitch.conf' none '' '' '' "there is no /etc/nsswitch.conf"
tail=
row 'an unterminated hosts: line' install 'hosts: files dns' 'hosts: files tarnwick dns'

# The word the package put there, taken off by an administrator since, stays off on an
# upgrade; an edit cut between its two notes is finished by the next configure.
name='taken off since' row_failed=0
rm -rf "$root" "$work/said"
mkdir -p "$root/etc" "$root/var/lib"
printf 'hosts: files dns\n' >"$root/etc/nsswitch.conf"
script tarnwick_nss_add configure
printf 'hosts: files dns\n' >"$root/etc/nsswitch.conf"
: >"$work/said"
script tarnwick_nss_add configure 0.3.0
[ "$(cat "$root/etc/nsswitch.conf")" = 'hosts: files dns' ] || fail "an upgrade put the word back"
grep -q 'changed since' "$work/said" || fail "the upgrade said '$(cat "$work/said")'"
[ "$row_failed" = 1 ] || echo "ok: $name"
name='an edit cut short' row_failed=0
echo adding >"$root$tarnwick_nss_state"
script tarnwick_nss_add configure 0.3.0
[ "$(cat "$root/etc/nsswitch.conf")" = 'hosts: files tarnwick dns' ] || fail "the word was not put there"
script tarnwick_nss_remove remove
[ "$(cat "$root/etc/nsswitch.conf")" = 'hosts: files dns' ] || fail "removal left the word"
[ "$row_failed" = 1 ] || echo "ok: $name"
exit $failed
