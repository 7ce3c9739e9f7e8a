#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package with scripts/package.sh, installs it, and checks it as
# installed: its files, the polkit policy's helper and defaults, the application's idea
# of where the helper is, the installed helper editing a sandbox hosts file, the resolver
# module on the hosts: line, lintian's and hardening-check's verdicts, and the maintainer
# scripts on removal and purge. Installed in a private mount namespace whose /etc is an
# overlay that goes with it: the maintainer scripts edit a copy of /etc/nsswitch.conf,
# never the machine's. Runs again as often as wanted: the package goes again at the end
# unless it was installed before.
# Usage: debian_package.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
here=$(dirname "$(realpath "$0")")

if [[ $(id -u) != 0 ]] || ! command -v unshare >/dev/null; then
    echo "SKIP: installing the package needs root and unshare"
    exit 77
fi

fail() {
    echo "FAIL: $*"
    exit 1
}

helper=/usr/libexec/tarnwick/tarnwick-hosts-helper
policy=/usr/share/polkit-1/actions/app.tarnwick.Tarnwick.policy
files=(
    /usr/bin/tarnwick
    "$helper"
    "$policy"
    /usr/share/applications/app.tarnwick.Tarnwick.desktop
    /usr/share/metainfo/app.tarnwick.Tarnwick.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/app.tarnwick.Tarnwick.svg
    /usr/share/doc/tarnwick/copyright
    /usr/share/doc/tarnwick/changelog.gz
    /usr/share/man/man1/tarnwick.1.gz
    "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libnss_tarnwick.so.2"
)

if [[ -z ${TARNWICK_PACKAGE_DEB-} ]]; then
    # Built (installing what the build needs) on the machine itself; installed below.
    deb=$(TARNWICK_PACKAGE_DIR=$build_dir "$source_dir/scripts/package.sh")
    [[ -f $deb ]] || fail "scripts/package.sh printed '$deb', which is no file"
    exec unshare --mount --propagation private env TARNWICK_PACKAGE_DEB="$deb" \
        bash "$0" "$@"
fi
deb=$TARNWICK_PACKAGE_DEB
echo "package: $deb"
layer=$build_dir/etc-layer
mkdir -p "$layer"
mount -t tmpfs tmpfs "$layer"
mkdir "$layer/upper" "$layer/work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$layer/upper,workdir=$layer/work" /etc

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The consent prompt, a keyring, and what dpkg-shlibdeps found in the binaries.
for wanted in 'pkexec' 'polkitd' 'gnome-keyring | ' 'libqt6core6 (>= ' 'libc6 (>= '; do
    [[ $depends == *"$wanted"* ]] || fail "Depends lacks '$wanted'"
done

bash "$here/package_contents.sh" "$deb" "$build_dir" || fail "the package's files are not as they should be"

if command -v lintian >/dev/null; then
    # Its own tags' verdicts, errors and warnings (debian/tarnwick.lintian-overrides says
    # why the overridden ones do not apply); as root it also warns that it runs as root.
    lint=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
    [[ -z $lint ]] || echo "$lint"
    ! grep -q '^[EW]: ' <<<"$lint" || fail "lintian finds errors or warnings in $deb"
else
    echo "lintian is not installed: the package was not linted"
fi

was_installed=0
if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q 'install ok installed'; then
    was_installed=1
fi
sandbox=$(mktemp -d)
cleanup() {
    rm -rf "$sandbox"
    # Leave the machine as it was: a build for the prefix /usr would pick this helper.
    if ((!was_installed)); then
        dpkg --purge tarnwick >/dev/null 2>&1 || true
    fi
}
trap cleanup EXIT

# Debian's own hosts: line, which the package's scripts edit.
nsswitch=$'hosts:          files mdns4_minimal [NOTFOUND=return] dns myhostname'
printf '%s\n' '# /etc/nsswitch.conf' '' 'passwd:         files systemd' \
    'group:          files systemd' "$nsswitch" 'networks:       files' >/etc/nsswitch.conf
cp /etc/nsswitch.conf "$sandbox/nsswitch.before"

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --no-install-recommends \
    "$deb" >"$sandbox/apt.log" 2>&1 || {
    cat "$sandbox/apt.log"
    fail "apt-get could not install $deb"
}

listed=$(dpkg -L tarnwick)
for file in "${files[@]}"; do
    grep -qxF "$file" <<<"$listed" || fail "dpkg -L tarnwick does not list $file"
    [[ -f $file ]] || fail "$file is not installed"
done
for program in /usr/bin/tarnwick "$helper"; do
    [[ -x $program ]] || fail "$program is not executable"
done
# pkexec runs the helper as root: only root may change it.
[[ $(stat -c '%U:%G %a' "$helper") == 'root:root 755' ]] ||
    fail "$helper is $(stat -c '%U:%G %a' "$helper"), not root:root 755"

# The resolver module comes before dns, and the folder of its list is root's alone.
[[ $(grep '^hosts:' /etc/nsswitch.conf) == "${nsswitch/ dns / tarnwick dns }" ]] ||
    fail "installed, the hosts: line is '$(grep '^hosts:' /etc/nsswitch.conf)'"
[[ $(stat -c '%U:%G %a' /etc/tarnwick) == 'root:root 755' ]] ||
    fail "/etc/tarnwick is $(stat -c '%U:%G %a' /etc/tarnwick), not root:root 755"

# The programs as installed (stripped), and the helper as built, with its symbols.
bash "$here/check_binary.sh" /usr/bin/tarnwick "$helper" ||
    fail "the installed programs are not hardened, or have a run path"
# The module is built with _FORTIFY_SOURCE like the rest, but the compiler proves each of
# its few reads and copies within its buffer (fixed sizes, bounds checked just before), so
# no checked form is left in it for hardening-check to find.
bash "$here/check_binary.sh" --no-fortify "${files[-1]}" ||
    fail "the installed resolver module is not hardened, or has a run path"
bash "$here/check_binary.sh" --cf-protection "$build_dir/tarnwick/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)/src/blocking/helper/tarnwick-hosts-helper" ||
    fail "the package's helper is not built hardened"
# The package's copyright file in Debian's machine-readable format.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    /usr/share/doc/tarnwick/copyright || fail "the copyright file is not machine-readable"

# The policy lets pkexec run exactly the installed helper, with its verb first.
xmllint --noout --nonet --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" ||
    fail "$policy does not follow polkit's document type"
value() {
    local id=app.tarnwick.hosts.$1
    [[ $1 == browsers ]] && id=app.tarnwick.browsers
    xmllint --nonet --xpath "string(//action[@id='$id']/$2)" "$policy"
}
for verb in block admin-block unblock adopt browsers; do
    path=$(value "$verb" "annotate[@key='org.freedesktop.policykit.exec.path']")
    argv1=$(value "$verb" "annotate[@key='org.freedesktop.policykit.exec.argv1']")
    [[ $path == "$helper" ]] || fail "$verb's exec.path is '$path', not $helper"
    [[ $argv1 == "$verb" ]] || fail "$verb's exec.argv1 is '$argv1', not $verb"
done
# No password for blocking at the machine; unblocking asks an administrator, kept a while.
[[ $(value block 'defaults/allow_active') == yes ]] || fail "blocking is not allowed at once"
for verb in unblock admin-block adopt; do
    [[ $(value "$verb" 'defaults/allow_active') == auth_admin_keep ]] ||
        fail "$verb does not ask an administrator"
done
# The browsers' secure DNS is every user's: an administrator, whoever asks.
for who in allow_any allow_inactive allow_active; do
    [[ $(value browsers "defaults/$who") == auth_admin_keep ]] ||
        fail "switching the browser policies does not ask an administrator ($who)"
done

# The application looks for the helper and the policy where the package put them (its
# string literals are UTF-16).
names=$(strings -a -el /usr/bin/tarnwick)
for path in "$helper" "$policy"; do
    grep -qxF "$path" <<<"$names" || fail "/usr/bin/tarnwick does not name $path"
done
version=$(/usr/bin/tarnwick --version) || fail "/usr/bin/tarnwick --version failed"
[[ $version == "tarnwick $(dpkg-deb -f "$deb" Version)" ]] ||
    fail "tarnwick --version says '$version'"

# The installed helper, run directly as root does, on a sandbox file.
hosts=$sandbox/hosts
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n' >"$hosts"
cp "$hosts" "$sandbox/hosts.before"
printf 'news.example\nwww.news.example\n' >"$sandbox/names"
run_helper() {
    env -u PKEXEC_UID TMPDIR="$sandbox" "$helper" "$1" --hosts-file "$hosts" <"$sandbox/names" ||
        fail "the installed helper's $1 failed"
}
run_helper block
expected=$(cat "$sandbox/hosts.before"; printf '0.0.0.0 news.example\n0.0.0.0 www.news.example\n')
[[ $(cat "$hosts") == "$expected" ]] || fail "block left: $(cat "$hosts")"
run_helper unblock
cmp -s "$hosts" "$sandbox/hosts.before" || fail "unblock left: $(cat "$hosts")"

# The maintainer scripts as dpkg runs them, on sandboxes of /etc/hosts and the helper's
# folders. The folders are made here as mount points; the purge below removes them.
mkdir -p /var/lib/tarnwick /run/tarnwick
# A blocked site's every name, through the installed helper, list, module and hosts: line.
unshare --mount --propagation private bash -c '
    mount -t tmpfs -o mode=0755 tmpfs /var/lib/tarnwick
    mount -t tmpfs -o mode=0755 tmpfs /run/tarnwick
    printf "news.example\n" | env -u PKEXEC_UID "$1" block || exit 1
    for name in news.example deep.www.news.example NEWS.Example.; do
        echo "$name $(getent ahostsv4 "$name" | head -n 1 | cut -d " " -f 1)"
    done
    env -u PKEXEC_UID "$1" release && cat /etc/tarnwick/blocked-domains
' sh "$helper" >"$sandbox/module.out" 2>&1
[[ $(cat "$sandbox/module.out") == $'news.example 0.0.0.0\ndeep.www.news.example 0.0.0.0\nNEWS.Example. 0.0.0.0' ]] ||
    fail "the module did not block a listed site's names: $(cat "$sandbox/module.out")"

unshare --mount --propagation private bash "$here/release_on_remove.sh" "$sandbox" ||
    fail "the package's prerm does not release the helper's lines as it should"

if ((!was_installed)); then
    dpkg --purge tarnwick >"$sandbox/purge.log" 2>&1 || {
        cat "$sandbox/purge.log"
        fail "dpkg --purge tarnwick failed"
    }
    for left in /var/lib/tarnwick /run/tarnwick /etc/tarnwick; do
        [[ ! -e $left ]] || fail "dpkg --purge tarnwick left $left"
    done
    cmp "$sandbox/nsswitch.before" /etc/nsswitch.conf ||
        fail "purged, /etc/nsswitch.conf is not as before: $(grep '^hosts:' /etc/nsswitch.conf)"
fi

echo "package installs and works: ${files[*]}"
