# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh

# For the package's postinst, after dh_installnss's snippet: a hosts: line that names neither
# dns nor resolve is left as it was, and the administrator hears why.
tarnwick_hosts_line_note() {
    _conf="${DPKG_ROOT:-}/etc/nsswitch.conf"
    [ -e "$_conf" ] || return 0
    if ! grep -q -E '^hosts:[^#]*\s(tarnwick)(\s|#|$)' "$_conf"; then
        echo "tarnwick: the hosts: line of /etc/nsswitch.conf names neither dns nor resolve," \
            "so it was left as it is: only the blocked sites' own names are blocked. To block" \
            "every name under them, add \"tarnwick\" before the service that asks the network." >&2
    fi
}
