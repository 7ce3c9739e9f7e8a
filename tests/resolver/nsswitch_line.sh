#!/bin/sh
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The maintainer-script snippets that dh_installnss generates from debian/tarnwick.nss,
# run on an nsswitch.conf for each real hosts: line: install puts "tarnwick" before dns or
# resolve, removal gives back the file byte for byte; a line with neither stays as it is,
# and the package's note says so.
# Usage: nsswitch_line.sh SOURCE_DIR
set -eu
source_dir=$1
command -v dh_installnss >/dev/null || { echo "dh_installnss is not installed (dh-nss)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
cat >"$work/debian/control" <<'CONTROL'
Source: tarnwick
Maintainer: Tarnwick <hello@tarnwick.app>
Build-Depends: debhelper-compat (= 13), dh-sequence-installnss

Package: tarnwick
Architecture: any
Description: test tree for the name service snippets
 Only dh_installnss runs here.
CONTROL
printf 'tarnwick (0.1.0-1) unstable; urgency=medium\n\n  * Test.\n\n -- Tarnwick <hello@tarnwick.app>  Tue, 15 Dec 2026 00:00:00 +0000\n' \
    >"$work/debian/changelog"
cp "$source_dir/debian/tarnwick.nss" "$work/debian/tarnwick.nss"
(cd "$work" && dh_installnss)
for script in preinst postinst postrm; do
    [ -s "$work/debian/tarnwick.$script.debhelper" ] || { echo "no $script snippet"; exit 1; }
done

# Runs one generated snippet as dpkg would run the maintainer script around it.
run() {
    DPKG_ROOT=$work/root DPKG_MAINTSCRIPT_PACKAGE=tarnwick DPKG_MAINTSCRIPT_PACKAGE_INSTCOUNT=0 \
        sh -e -c ". \"\$0\"" "$work/debian/tarnwick.$1.debhelper" "$2"
}

failed=0
check() { # hosts line before, hosts line once installed
    mkdir -p "$work/root/etc"
    conf=$work/root/etc/nsswitch.conf
    # Debian's file around the line, so that no other line changes either.
    {
        printf '# /etc/nsswitch.conf\n#\n# Example configuration of GNU Name Service Switch functionality.\n\n'
        printf 'passwd:         files systemd\ngroup:          files systemd\nshadow:         files\n\n'
        printf '%s\n' "$1"
        printf 'networks:       files\n\nprotocols:      db files\nservices:       db files\n'
        printf 'ethers:         db files\nrpc:            db files\n\nnetgroup:       nis\n'
    } >"$conf"
    cp "$conf" "$work/before"
    run preinst install
    run postinst configure
    note=$(. "$source_dir/src/resolver/hosts-line-note.sh" &&
        DPKG_ROOT=$work/root tarnwick_hosts_line_note 2>&1)
    installed=$(grep '^hosts:' "$conf")
    if [ "$installed" != "$2" ]; then
        echo "FAIL install: '$1' became '$installed', not '$2'"
        failed=1
    fi
    if [ "$(grep -v '^hosts:' "$conf")" != "$(grep -v '^hosts:' "$work/before")" ]; then
        echo "FAIL install changed another line for '$1'"
        failed=1
    fi
    case $1 in
        "$2") [ -n "$note" ] || { echo "FAIL no note for '$1'"; failed=1; } ;;
        *) [ -z "$note" ] || { echo "FAIL a note for '$1': $note"; failed=1; } ;;
    esac
    [ ! -e "$conf.nss.tarnwick-will-install" ] || { echo "FAIL marker left"; failed=1; }
    # A second configure (an upgrade) adds nothing more.
    run postinst configure
    [ "$(grep '^hosts:' "$conf")" = "$2" ] || { echo "FAIL upgrade changed '$2'"; failed=1; }
    run postrm remove
    if ! cmp -s "$conf" "$work/before"; then
        echo "FAIL removal: '$1' came back as '$(grep '^hosts:' "$conf")'"
        failed=1
    fi
    echo "ok: $1"
}

# base-files' line; with libnss-mdns (Debian's desktop default); with libnss-resolve; with
# both and libnss-mymachines; an administrator's comment; with neither dns nor resolve.
check 'hosts:          files dns' \
    'hosts:          files tarnwick dns'
check 'hosts:          files mdns4_minimal [NOTFOUND=return] dns myhostname' \
    'hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick dns myhostname'
check 'hosts:          files resolve [!UNAVAIL=return] dns myhostname' \
    'hosts:          files tarnwick resolve [!UNAVAIL=return] dns myhostname'
check 'hosts:          mymachines resolve [!UNAVAIL=return] files myhostname dns' \
    'hosts:          mymachines tarnwick resolve [!UNAVAIL=return] files myhostname dns'
check 'hosts:          files mdns4_minimal [NOTFOUND=return] resolve [!UNAVAIL=return] dns' \
    'hosts:          files mdns4_minimal [NOTFOUND=return] tarnwick resolve [!UNAVAIL=return] dns'
check 'hosts:          files dns # the office resolver' \
    'hosts:          files tarnwick dns # the office resolver'
check 'hosts:          files myhostname' \
    'hosts:          files myhostname'
check 'hosts:          files mdns4' \
    'hosts:          files mdns4'
exit $failed
