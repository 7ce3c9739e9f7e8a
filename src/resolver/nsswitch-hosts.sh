# SPDX-FileCopyrightText: 2027 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=sh

# The package's one edit of /etc/nsswitch.conf: the word "tarnwick" before the first dns or
# resolve service of the hosts: line, and that word out again on removal. debian/rules puts
# this file into the preinst, postinst and postrm; tests/resolver/nsswitch_line.sh runs it
# on a table of files. Every other byte stays: a link stays a link (its target is edited),
# the file's owner and mode stay, and the new file replaces the old by a rename in the same
# folder. Whether the word is the package's is kept in /var/lib/tarnwick, never in /etc, so
# that removal takes out only a word the package added, never an administrator's.
# POSIX sh and Debian's essential tools only; DPKG_ROOT is honoured.

tarnwick_nss_conf=/etc/nsswitch.conf
# "adding" while the edit is under way, "added" once it is made: a cut edit is finished at
# the next configure, and a word an administrator removed since is not put back.
tarnwick_nss_state=/var/lib/tarnwick/nsswitch-hosts

# Says one line to the administrator.
tarnwick_nss_say() {
    echo "tarnwick: $*" >&2
}

# The number of the hosts: line glibc reads (the last one), or nothing.
tarnwick_nss_hosts_line() {
    LC_ALL=C grep -a -n -E '^[[:space:]]*hosts[[:space:]]*:' "$1" | tail -n 1 | cut -d: -f1
}

# Finds the first service of hosts: line $1 that is one of $2...: sets tarnwick_nss_head to
# the bytes before it, tarnwick_nss_rest to the bytes from it on, and tarnwick_nss_word to
# it. Services end at "#" (a comment); "[STATUS=action]" groups are no services.
tarnwick_nss_find() {
    tarnwick_nss_rest=${1#*:}
    tarnwick_nss_head=${1%"$tarnwick_nss_rest"}
    shift
    while :; do
        case $tarnwick_nss_rest in
            '' | '#'*) return 1 ;;
            [[:space:]]*) _tnw_token=${tarnwick_nss_rest%"${tarnwick_nss_rest#?}"} ;;
            '['*)
                case $tarnwick_nss_rest in *']'*) ;; *) return 1 ;; esac
                _tnw_token=${tarnwick_nss_rest%%]*}]
                case $_tnw_token in *'#'*) return 1 ;; esac
                ;;
            *)
                _tnw_token=${tarnwick_nss_rest%%[[:space:]#[]*}
                for _tnw_wanted; do
                    if [ "$_tnw_token" = "$_tnw_wanted" ]; then
                        tarnwick_nss_word=$_tnw_token
                        return 0
                    fi
                done
                ;;
        esac
        # A byte no pattern takes (a shell that reads multibyte text) ends the search.
        [ -n "$_tnw_token" ] || return 1
        tarnwick_nss_head=$tarnwick_nss_head$_tnw_token
        tarnwick_nss_rest=${tarnwick_nss_rest#"$_tnw_token"}
    done
}

# Replaces line $2 of file $1 (a link's target, in place) by $3, all else byte for byte.
tarnwick_nss_replace() {
    _tnw_target=$(readlink -f -- "$1") || return 1
    _tnw_temp=$(mktemp "${_tnw_target%/*}/.nsswitch.conf.tarnwick.XXXXXX") || return 1
    if {
        head -n "$(($2 - 1))" -- "$_tnw_target" &&
            printf '%s' "$3" &&
            # An unterminated last line stays unterminated.
            if [ "$2" -le "$(wc -l <"$_tnw_target")" ]; then printf '\n'; fi &&
            tail -n "+$(($2 + 1))" -- "$_tnw_target"
    } >"$_tnw_temp" &&
        chown --reference="$_tnw_target" -- "$_tnw_temp" &&
        chmod --reference="$_tnw_target" -- "$_tnw_temp" &&
        sync -- "$_tnw_temp" &&
        mv -f -- "$_tnw_temp" "$_tnw_target"; then
        return 0
    fi
    rm -f -- "$_tnw_temp"
    tarnwick_nss_say "could not edit $tarnwick_nss_conf ($_tnw_target)"
    return 1
}

tarnwick_nss_set_state() {
    { [ -d "${DPKG_ROOT:-}${tarnwick_nss_state%/*}" ] ||
        mkdir -m 0755 "${DPKG_ROOT:-}${tarnwick_nss_state%/*}"; } &&
        printf '%s\n' "$1" >"${DPKG_ROOT:-}$tarnwick_nss_state.new" &&
        sync -- "${DPKG_ROOT:-}$tarnwick_nss_state.new" &&
        mv -f -- "${DPKG_ROOT:-}$tarnwick_nss_state.new" "${DPKG_ROOT:-}$tarnwick_nss_state"
}

# preinst upgrade OLD: the versions built with dh_installnss put the word on the line on
# their first install and took it off on removal: a word there now is theirs, so ours.
tarnwick_nss_preinst() {
    [ "$1" = upgrade ] && [ -n "${2:-}" ] || return 0
    dpkg --compare-versions "$2" ge 0.2.0 && dpkg --compare-versions "$2" lt 0.3.0~ || return 0
    _tnw_conf=${DPKG_ROOT:-}$tarnwick_nss_conf
    [ -f "$_tnw_conf" ] && [ ! -e "${DPKG_ROOT:-}$tarnwick_nss_state" ] || return 0
    _tnw_line=$(tarnwick_nss_hosts_line "$_tnw_conf")
    [ -n "$_tnw_line" ] || return 0
    if tarnwick_nss_find "$(sed -n "${_tnw_line}p" "$_tnw_conf")" tarnwick; then
        tarnwick_nss_set_state added
    fi
}

# postinst configure: puts the word on the line once, or says why not.
tarnwick_nss_add() {
    _tnw_conf=${DPKG_ROOT:-}$tarnwick_nss_conf
    _tnw_state=$(cat "${DPKG_ROOT:-}$tarnwick_nss_state" 2>/dev/null) || _tnw_state=
    # What the dh_installnss versions' preinst left when their install stopped short.
    rm -f "${DPKG_ROOT:-}$tarnwick_nss_conf.nss.tarnwick-will-install"
    if [ ! -f "$_tnw_conf" ]; then
        tarnwick_nss_say "there is no $tarnwick_nss_conf, so \"tarnwick\" is on no hosts: line:" \
            "only the blocked sites' own names are blocked. To block every name under them," \
            "make one with \"tarnwick\" before dns on its hosts: line."
        return 0
    fi
    _tnw_line=$(tarnwick_nss_hosts_line "$_tnw_conf")
    if [ -z "$_tnw_line" ]; then
        tarnwick_nss_say "$tarnwick_nss_conf has no hosts: line, so it was left as it is: only" \
            "the blocked sites' own names are blocked."
        return 0
    fi
    _tnw_text=$(sed -n "${_tnw_line}p" "$_tnw_conf")
    if tarnwick_nss_find "$_tnw_text" tarnwick; then
        case $_tnw_state in
            adding) tarnwick_nss_set_state added ;;
            added) ;;
            *) tarnwick_nss_say "the hosts: line of $tarnwick_nss_conf already names tarnwick," \
                "so it was left as it is (and removal leaves that word too)." ;;
        esac
        return 0
    fi
    if [ "$_tnw_state" = added ]; then
        tarnwick_nss_say "the hosts: line of $tarnwick_nss_conf was left without \"tarnwick\"," \
            "as it was changed since the package put the word there: only the blocked sites'" \
            "own names are blocked."
        return 0
    fi
    if ! tarnwick_nss_find "$_tnw_text" dns resolve; then
        tarnwick_nss_say "the hosts: line of $tarnwick_nss_conf names neither dns nor resolve," \
            "so it was left as it is: only the blocked sites' own names are blocked. To block" \
            "every name under them, add \"tarnwick\" before the service that asks the network."
        return 0
    fi
    tarnwick_nss_set_state adding || return 1
    tarnwick_nss_replace "$_tnw_conf" "$_tnw_line" \
        "${tarnwick_nss_head}tarnwick $tarnwick_nss_rest" || return 1
    tarnwick_nss_set_state added || return 1
    tarnwick_nss_say "put \"tarnwick\" before \"$tarnwick_nss_word\" on the hosts: line of" \
        "$tarnwick_nss_conf, so that every name under a blocked site is blocked too."
}

# postrm remove: takes out the word the package added, and only that.
tarnwick_nss_remove() {
    _tnw_conf=${DPKG_ROOT:-}$tarnwick_nss_conf
    _tnw_state=$(cat "${DPKG_ROOT:-}$tarnwick_nss_state" 2>/dev/null) || _tnw_state=
    _tnw_line=
    if [ -f "$_tnw_conf" ]; then _tnw_line=$(tarnwick_nss_hosts_line "$_tnw_conf"); fi
    if [ -z "$_tnw_line" ] ||
        ! tarnwick_nss_find "$(sed -n "${_tnw_line}p" "$_tnw_conf")" tarnwick; then
        :
    elif [ -z "$_tnw_state" ]; then
        # glibc passes over a service whose module is gone.
        tarnwick_nss_say "the hosts: line of $tarnwick_nss_conf still names tarnwick, which" \
            "the package did not put there: it was left as it is."
    else
        _tnw_after=${tarnwick_nss_rest#tarnwick}
        # Actions written for it go with it.
        while :; do
            _tnw_trimmed=${_tnw_after#"${_tnw_after%%[![:space:]]*}"}
            case $_tnw_trimmed in
                '['*']'*) _tnw_after=${_tnw_trimmed#*]} ;;
                *) break ;;
            esac
        done
        # With the one blank between it and the next service, or before it at the end.
        case $_tnw_after in
            [[:space:]]*) _tnw_after=${_tnw_after#?} ;;
            *) case $tarnwick_nss_head in
                *[[:space:]]) tarnwick_nss_head=${tarnwick_nss_head%?} ;;
            esac ;;
        esac
        tarnwick_nss_replace "$_tnw_conf" "$_tnw_line" "$tarnwick_nss_head$_tnw_after" || return 1
        tarnwick_nss_say "took \"tarnwick\" off the hosts: line of $tarnwick_nss_conf."
    fi
    rm -f "${DPKG_ROOT:-}$tarnwick_nss_state" "${DPKG_ROOT:-}$tarnwick_nss_state.new"
}

# postrm purge: nothing of the edit is left, in /etc or /var/lib.
tarnwick_nss_purge() {
    rm -f "${DPKG_ROOT:-}$tarnwick_nss_state" "${DPKG_ROOT:-}$tarnwick_nss_state.new" \
        "${DPKG_ROOT:-}$tarnwick_nss_conf.nss.tarnwick-will-install"
}
