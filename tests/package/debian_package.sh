#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package with scripts/package.sh, installs it, and checks it as
# installed: its files, the polkit policy's helper and defaults, the application's idea
# of where the helper is, the installed helper editing a sandbox hosts file, the resolver
# module on the hosts: line, lintian's and hardening-check's verdicts, and the maintainer
# scripts on removal and purge; then an upgrade from the package of the previous landed
# version (built from its own commit) with sites blocked. Installed in a private mount
# namespace whose /etc and /var/lib (but dpkg's database) are overlays that go with it:
# the maintainer scripts and the helper edit copies of /etc/nsswitch.conf, /etc/hosts and
# /var/lib/tarnwick, never the machine's. Runs again as often as wanted: the package goes
# again at the end unless it was installed before.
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
window=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tarnwick/tarnwick-window.so
policy=/usr/share/polkit-1/actions/app.tarnwick.Tarnwick.policy
files=(
    /usr/bin/tarnwick
    "$helper"
    "$window"
    "$policy"
    /usr/share/applications/app.tarnwick.Tarnwick.desktop
    /usr/share/metainfo/app.tarnwick.Tarnwick.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/app.tarnwick.Tarnwick.svg
    /usr/share/doc/tarnwick/copyright
    /usr/share/doc/tarnwick/changelog.gz
    /usr/share/man/man1/tarnwick.1.gz
    "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libnss_tarnwick.so.2"
)

# The previous landed version, which the upgrade starts from: the last built with
# dh_installnss, whose snippet put "tarnwick" on the hosts: line on a first install only.
previous_commit=15f45a4
previous_version=0.2.0

if [[ -z ${TARNWICK_PACKAGE_DEB-} ]]; then
    # Built (installing what the build needs) on the machine itself; installed below.
    deb=$(TARNWICK_PACKAGE_DIR=$build_dir "$source_dir/scripts/package.sh")
    [[ -f $deb ]] || fail "scripts/package.sh printed '$deb', which is no file"
    # That version's own package, by its own scripts/package.sh from a clone of its commit;
    # built once and kept in the build folder, as it never changes.
    previous_dir=$build_dir/previous-$previous_commit
    previous_deb=$(find "$previous_dir" -maxdepth 1 -name "tarnwick_${previous_version}_*.deb" \
        -print -quit 2>/dev/null || true)
    if [[ -z $previous_deb ]]; then
        git -C "$source_dir" cat-file -e "$previous_commit^{commit}" ||
            fail "the checkout lacks commit $previous_commit: the upgrade needs its history"
        rm -rf "$previous_dir"
        git clone -q --shared --no-checkout "$(git -C "$source_dir" rev-parse --show-toplevel)" \
            "$previous_dir/source"
        git -C "$previous_dir/source" checkout -q --detach "$previous_commit"
        previous_deb=$(TARNWICK_PACKAGE_DIR=$previous_dir "$previous_dir/source/scripts/package.sh")
        # Only the .deb is needed again.
        rm -rf "$previous_dir/source" "$previous_dir/tarnwick"
    fi
    [[ $(dpkg-deb -f "$previous_deb" Version) == "$previous_version" ]] ||
        fail "$previous_deb is not version $previous_version"
    exec unshare --mount --propagation private env TARNWICK_PACKAGE_DEB="$deb" \
        TARNWICK_PREVIOUS_DEB="$previous_deb" bash "$0" "$@"
fi
deb=$TARNWICK_PACKAGE_DEB
previous_deb=$TARNWICK_PREVIOUS_DEB
echo "package: $deb"
layer=$build_dir/etc-layer
mkdir -p "$layer"
mount -t tmpfs tmpfs "$layer"
mkdir "$layer/upper" "$layer/work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$layer/upper,workdir=$layer/work" /etc
# /var/lib too, for the helper's record and the package's note of the hosts: line: but
# dpkg's own database, which must go on naming what is installed in /usr.
mkdir "$layer/var-lib" "$layer/var-lib-upper" "$layer/var-lib-work"
mount --bind /var/lib "$layer/var-lib"
mount -t overlay overlay \
    -o "lowerdir=$layer/var-lib,upperdir=$layer/var-lib-upper,workdir=$layer/var-lib-work" /var/lib
mount --bind "$layer/var-lib/dpkg" /var/lib/dpkg

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The consent prompt, a keyring, and what dpkg-shlibdeps found in the binaries.
for wanted in 'pkexec' 'polkitd' 'gnome-keyring | ' 'libqt6core6 (>= ' 'libc6 (>= ' 'libidn2-0 (>= '; do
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
grep -qF 'tarnwick: put "tarnwick" before "dns" on the hosts: line' "$sandbox/apt.log" ||
    fail "the installation did not say what it changed on the hosts: line"
[[ $(cat /var/lib/tarnwick/nsswitch-hosts) == added ]] ||
    fail "the installation did not note that the word on the hosts: line is the package's"
[[ $(stat -c '%U:%G %a' /etc/tarnwick) == 'root:root 755' ]] ||
    fail "/etc/tarnwick is $(stat -c '%U:%G %a' /etc/tarnwick), not root:root 755"

# The programs as installed (stripped), and the helper as built, with its symbols.
bash "$here/check_binary.sh" /usr/bin/tarnwick "$helper" ||
    fail "the installed programs are not hardened, or have a run path"
# The window module is built with the same flags, but its few copies (memcpy, memmove, in
# Qt's inline containers) have sizes the compiler cannot check, so no checked form is left.
bash "$here/check_binary.sh" --no-fortify "$window" ||
    fail "the installed window module is not hardened, or has a run path"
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
# The window module too, in the loader's own encoding; and the window opens from it (it is
# still open when the time is up).
narrow=$(strings -a /usr/bin/tarnwick)
grep -qxF "$window" <<<"$narrow" || fail "/usr/bin/tarnwick does not name $window"
printf '127.0.0.1 localhost\n' >"$sandbox/window-hosts"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$sandbox/window-config" \
    timeout 5 /usr/bin/tarnwick --hosts-file "$sandbox/window-hosts" \
    --config "$sandbox/no-config.json" >"$sandbox/window.log" 2>&1 || status=$?
[[ $status == 124 ]] || fail "the installed window did not stay open ($status): $(cat "$sandbox/window.log")"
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
    [[ -z $(find /etc -maxdepth 1 -name 'nsswitch.conf?*') ]] ||
        fail "purged, /etc still holds $(find /etc -maxdepth 1 -name 'nsswitch.conf?*')"

    # The upgrade from the previous version, with a user's sites blocked: the module ends
    # on the hosts: line as after a fresh install, the helper's record goes on naming
    # exactly its own lines, and the administrator's line (kept.example, there before)
    # stays through block, unblock, removal and purge.
    # The helper's lock folder, which purge may leave as a mount point.
    mkdir -p /run/tarnwick
    mount -t tmpfs -o mode=0755 tmpfs /run/tarnwick
    printf '%s\n' '127.0.0.1	localhost' '0.0.0.0 kept.example' >/etc/hosts
    cp /etc/hosts "$sandbox/hosts.before"
    install_deb() {
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            "$1" >"$sandbox/apt.log" 2>&1 || {
            cat "$sandbox/apt.log"
            fail "apt-get could not install $1"
        }
    }
    install_deb "$previous_deb"
    [[ $(dpkg-query -W -f='${Version}' tarnwick) == "$previous_version" ]] ||
        fail "the previous version is not installed"
    printf '%s\n' news.example kept.example | env -u PKEXEC_UID "$helper" block ||
        fail "the previous version's helper could not block"
    cp /var/lib/tarnwick/blocked-names "$sandbox/record.before"
    if ! grep -q news.example "$sandbox/record.before" || grep -q kept.example "$sandbox/record.before"; then
        fail "the previous version's record is: $(cat "$sandbox/record.before")"
    fi

    install_deb "$deb"
    [[ $(dpkg-query -W -f='${Version}' tarnwick) == "$(dpkg-deb -f "$deb" Version)" ]] ||
        fail "the upgrade did not install $deb"
    [[ $(grep '^hosts:' /etc/nsswitch.conf) == "${nsswitch/ dns / tarnwick dns }" ]] ||
        fail "upgraded, the hosts: line is '$(grep '^hosts:' /etc/nsswitch.conf)'"
    ! grep -q 'names neither dns nor resolve' "$sandbox/apt.log" ||
        fail "the upgrade said the hosts: line names neither dns nor resolve"
    cmp -s /var/lib/tarnwick/blocked-names "$sandbox/record.before" ||
        fail "the upgrade changed the helper's record: $(cat /var/lib/tarnwick/blocked-names)"
    # Every name under the site, through the new module and the list the old helper wrote.
    [[ $(getent ahostsv4 deep.www.news.example | head -n 1 | cut -d ' ' -f 1) == 0.0.0.0 ]] ||
        fail "upgraded, a name under a blocked site is not blocked"

    printf 'other.example\n' | env -u PKEXEC_UID "$helper" block || fail "the upgraded block failed"
    printf '%s\n' news.example kept.example | env -u PKEXEC_UID "$helper" unblock ||
        fail "the upgraded unblock failed"
    [[ $(cat /etc/hosts) == "$(cat "$sandbox/hosts.before"; echo '0.0.0.0 other.example')" ]] ||
        fail "after the upgraded block and unblock, /etc/hosts is: $(cat /etc/hosts)"
    dpkg --remove tarnwick >"$sandbox/remove.log" 2>&1 || {
        cat "$sandbox/remove.log"
        fail "dpkg --remove tarnwick failed after the upgrade"
    }
    cmp -s /etc/hosts "$sandbox/hosts.before" ||
        fail "removed after the upgrade, /etc/hosts is: $(cat /etc/hosts)"
    cmp -s "$sandbox/nsswitch.before" /etc/nsswitch.conf ||
        fail "removed after the upgrade, the hosts: line is '$(grep '^hosts:' /etc/nsswitch.conf)'"
    dpkg --purge tarnwick >"$sandbox/purge.log" 2>&1 || {
        cat "$sandbox/purge.log"
        fail "dpkg --purge tarnwick failed after the upgrade"
    }
    cmp -s /etc/hosts "$sandbox/hosts.before" || fail "purged, /etc/hosts is: $(cat /etc/hosts)"
    cmp -s "$sandbox/nsswitch.before" /etc/nsswitch.conf ||
        fail "purged after the upgrade, /etc/nsswitch.conf is not as before"
    for left in /var/lib/tarnwick /etc/tarnwick $(find /etc -maxdepth 1 -name 'nsswitch.conf?*'); do
        [[ ! -e $left ]] || fail "dpkg --purge tarnwick after the upgrade left $left"
    done
    echo "upgrade from $previous_version: the module on the hosts: line, only the package's lines and word gone"

    # An upgrade from 0.1.0, which had no module and left nsswitch.conf alone: a package of
    # that name and version without files or scripts stands in for it.
    mkdir -p "$sandbox/first/DEBIAN"
    printf '%s\n' 'Package: tarnwick' 'Version: 0.1.0' "Architecture: $(dpkg --print-architecture)" \
        'Maintainer: Tarnwick <hello@tarnwick.app>' 'Description: the first version, as far as nsswitch.conf goes' \
        >"$sandbox/first/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$sandbox/first" "$sandbox/first.deb" >/dev/null
    dpkg -i "$sandbox/first.deb" >"$sandbox/apt.log" 2>&1 || {
        cat "$sandbox/apt.log"
        fail "the stand-in for 0.1.0 did not install"
    }
    install_deb "$deb"
    [[ $(grep '^hosts:' /etc/nsswitch.conf) == "${nsswitch/ dns / tarnwick dns }" ]] ||
        fail "upgraded from 0.1.0, the hosts: line is '$(grep '^hosts:' /etc/nsswitch.conf)'"
    dpkg --purge tarnwick >"$sandbox/purge.log" 2>&1 || {
        cat "$sandbox/purge.log"
        fail "dpkg --purge tarnwick failed after the upgrade from 0.1.0"
    }
    cmp -s "$sandbox/nsswitch.before" /etc/nsswitch.conf ||
        fail "purged after the upgrade from 0.1.0, /etc/nsswitch.conf is not as before"
    umount /run/tarnwick
    rmdir /run/tarnwick
    echo "upgrade from 0.1.0: the module on the hosts: line, and off again on purge"
fi

echo "package installs and works: ${files[*]}"
