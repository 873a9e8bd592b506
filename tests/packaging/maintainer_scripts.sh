#!/usr/bin/env bash
# The .deb of this build, installed, upgraded, removed and purged by the real dpkg into a
# folder (dpkg --root, maintainer scripts run with DPKG_ROOT). systemctl and
# deb-systemd-invoke are stubs that record their calls and keep whether the service runs;
# deb-systemd-helper records its call and then does its work inside the folder; a running
# systemd is played by the folder's run/systemd/system. Accounts and ownership are
# recorded, not made: nothing outside the folder changes.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d /tmp/precivox-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
calls=$work/calls
settings=etc/precivox/sistema_yor.ini
unit=precivox.service

fail() {
    echo "FAILED: $*" >&2
    echo "--- calls of the last step:" >&2
    cat "$calls" >&2 2>/dev/null || true
    echo "--- dpkg:" >&2
    tail -n 30 "$work/dpkg.log" >&2 2>/dev/null || true
    exit 1
}

make_stubs() {
    local stubs=$work/stubs
    mkdir -p "$stubs"
    # The service runs while the file "running" exists; disabling removes the link.
    cat >"$stubs/systemctl" <<STUB
#!/bin/sh
echo "\${0##*/} \$*" >>"$calls"
case "\$1" in
start | restart) touch "$work/running" ;;
stop) rm -f "$work/running" ;;
disable) rm -f "\$DPKG_ROOT/etc/systemd/system/multi-user.target.wants/\$2" ;;
esac
STUB
    cp "$stubs/systemctl" "$stubs/deb-systemd-invoke"
    cat >"$stubs/deb-systemd-helper" <<STUB
#!/bin/sh
echo "deb-systemd-helper \$*" >>"$calls"
exec /usr/bin/deb-systemd-helper "\$@"
STUB
    # An account exists once addgroup or adduser made it.
    cat >"$stubs/addgroup" <<STUB
#!/bin/sh
echo "\${0##*/} \$*" | tee -a "$work/accounts" >>"$calls"
STUB
    cp "$stubs/addgroup" "$stubs/adduser"
    cat >"$stubs/getent" <<STUB
#!/bin/sh
[ "\$1" = passwd ] && set -- user
grep -q "^add\$1 .* precivox\$" "$work/accounts" 2>/dev/null
STUB
    cat >"$stubs/chown" <<STUB
#!/bin/sh
echo "chown \$*" >>"$calls"
STUB
    chmod +x "$stubs"/*
}

# As a Debian box has it: /opt made by base-files, here holding another program too.
new_root() {
    rm -rf "$root" "$work/accounts" "$work/running"
    mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root/run/systemd/system" \
        "$root/opt/another"
    touch "$root/var/lib/dpkg/status"
}

# usage: dpkg_step DPKG_ARGUMENTS...   (the calls of this step only are kept)
dpkg_step() {
    : >"$calls"
    echo "== dpkg $*" >>"$work/dpkg.log"
    PATH="$work/stubs:$PATH" dpkg --root="$root" --force-script-chrootless --force-depends \
        --force-confold "$@" </dev/null >>"$work/dpkg.log" 2>&1 || fail "dpkg $* failed"
}

# usage: expect_calls "CALL" ... ; refuse_calls "PATTERN" ...
expect_calls() {
    local call
    for call in "$@"; do grep -qxF "$call" "$calls" || fail "no call: $call"; done
}
refuse_calls() {
    local pattern
    for pattern in "$@"; do
        ! grep -E "$pattern" "$calls" >/dev/null || fail "a call like: $pattern"
    done
}

enabled() { [ -L "$root/etc/systemd/system/multi-user.target.wants/$unit" ]; }
running() { [ -e "$work/running" ]; }
mode_of() { stat -c %a "$root/$1"; }

# The package, as scripts/package.sh makes it, from this build's files.
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(echo "$work"/cpack/precivox_*.deb)
make_stubs

# What dpkg reads: the conffile, the unit as a real file, the link the program reads.
[ "$(dpkg-deb -f "$deb" Package)" = precivox ] || fail "package name"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx "/$settings" ||
    fail "/$settings is not a conffile"
contents=$(dpkg-deb -c "$deb")
grep -qE "^-rw-r----- root/root .* \./$settings\$" <<<"$contents" || fail "$settings: not 640"
grep -qE "^-rw-r--r-- .* \./lib/systemd/system/$unit\$" <<<"$contents" || fail "no unit file"
grep -qF "./opt/precivox/bin/sistema_yor.ini -> /$settings" <<<"$contents" ||
    fail "no link from the program's folder to the settings file"
# /opt is the system's (base-files makes it): the package's own, a purge would remove it or
# warn that it is not empty.
! grep -qE " \./opt/\$" <<<"$contents" || fail "the package lists /opt as its own"
grep -qE "^drwxr-xr-x root/root .* \./opt/precivox/\$" <<<"$contents" || fail "no /opt/precivox"
# The README installs this very file from where scripts/package.sh leaves it.
grep -qF "sudo apt install ./build-deb/$(basename "$deb")" "$source_dir/README.md" ||
    fail "the README does not install ./build-deb/$(basename "$deb")"
# What the installed README links is installed beside it.
doc=opt/precivox/share/doc/precivox
for link in $(grep -oE '\]\((docs/[^)#]+)' "$source_dir/README.md" | cut -c3- | sort -u); do
    grep -qE " \./$doc/$link\$" <<<"$contents" || fail "the README links $link, not in the package"
done
for file in precivox-alerts.yml precivox-dashboard.json; do
    grep -qE " \./opt/precivox/share/precivox/monitoring/$file\$" <<<"$contents" ||
        fail "no monitoring/$file in the package"
done

# The next version, whose packaged settings file differs from this one's.
dpkg-deb -R "$deb" "$work/next"
sed -i 's/^Version: .*/&+next/' "$work/next/DEBIAN/control"
echo "; a later example" >>"$work/next/$settings"
(cd "$work/next" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | xargs -0 md5sum \
    >DEBIAN/md5sums)
dpkg-deb -Zgzip -z1 -b "$work/next" "$work/next.deb" >/dev/null
cmake -DCPACK_PACKAGE_FILES="$work/next.deb" -P "$source_dir/packaging/LeaveOptToTheSystem.cmake"

new_root

# Install: the account, the settings file 640 root:precivox, the unit enabled, not started
# (its settings are not written yet).
dpkg_step -i "$deb"
expect_calls "addgroup --system precivox" \
    "adduser --system --ingroup precivox --no-create-home --home /opt/precivox precivox" \
    "chown root:precivox $root/$settings" "deb-systemd-helper enable $unit" \
    "systemctl --system daemon-reload"
refuse_calls "^deb-systemd-invoke"
enabled || fail "the unit is not enabled after the installation"
running && fail "the service was started before its settings were written"
[ "$(mode_of "$settings")" = 640 ] || fail "settings file mode $(mode_of "$settings")"
[ "$(readlink "$root/opt/precivox/bin/sistema_yor.ini")" = "/$settings" ] ||
    fail "the program's folder has no link to the settings file"
if [ ! -f "$root/lib/systemd/system/$unit" ] || [ -L "$root/lib/systemd/system/$unit" ]; then
    fail "the unit is not a file in /lib/systemd/system"
fi

# Upgrade, the settings file edited, the service running: it stays enabled and running
# (restarted), never stopped or disabled; the edited file is kept and the new one set
# beside it.
echo "senha=7E90C55B1AD8F3E06B2C" >>"$root/$settings"
touch "$work/running"
edited=$(cat "$root/$settings")
dpkg_step -i "$work/next.deb"
expect_calls "deb-systemd-invoke try-restart $unit" "systemctl --system daemon-reload" \
    "chown root:precivox $root/$settings"
refuse_calls " (stop|disable|mask|purge) " "^add(user|group)"
enabled || fail "the upgrade disabled the unit"
running || fail "the upgrade left the service stopped"
[ "$(cat "$root/$settings")" = "$edited" ] || fail "the upgrade changed the edited settings"
grep -q "a later example" "$root/$settings.dpkg-dist" || fail "no new settings file beside it"
[ "$(mode_of "$settings")" = 640 ] || fail "settings file mode $(mode_of "$settings")"

# Remove: stopped, masked while its program is gone; settings kept, enabling kept.
dpkg_step -r precivox
expect_calls "deb-systemd-invoke stop $unit" "deb-systemd-helper mask $unit" \
    "systemctl --system daemon-reload"
refuse_calls " (disable|purge) "
running && fail "the service runs after the removal"
[ "$(cat "$root/$settings")" = "$edited" ] || fail "the removal changed the settings file"
[ ! -e "$root/opt/precivox/bin/precivox" ] || fail "the program is left after the removal"

# Purge: disabled and forgotten, the settings folder gone, and the state folder that
# systemd made for the service.
mkdir -p "$root/var/lib/precivox"
touch "$root/var/lib/precivox/console-tls.crt" "$root/var/lib/precivox/console-tls.key"
dpkg_step -P precivox
expect_calls "deb-systemd-helper purge $unit" "deb-systemd-helper unmask $unit"
enabled && fail "the unit is still enabled after the purge"
[ ! -e "$root/etc/precivox" ] || \
    fail "left after the purge: $(ls "$root/etc/precivox")"
[ ! -e "$root/var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also" ] ||
    fail "deb-systemd-helper's state is left after the purge"
[ ! -e "$root/opt/precivox" ] || fail "left after the purge: $(ls -R "$root/opt/precivox")"
[ ! -e "$root/var/lib/precivox" ] || fail "left after the purge: $(ls "$root/var/lib/precivox")"
[ -d "$root/opt/another" ] || fail "the purge took /opt with it"
! grep -q "directory '/opt' not empty" "$work/dpkg.log" || fail "dpkg warned about /opt"

# Upgrade from the first package, which kept the settings file in the program's folder and
# whose prerm stopped and disabled the service on every call: the file moves to /etc, the
# service is enabled and started again. The first package is played by its files and a
# prerm doing to the service what its own did; the settings file is the one its postinst
# made, with the mode its README advised, and the service was enabled and running.
new_root
mkdir -p "$work/first/DEBIAN" "$work/first/opt/precivox/bin" \
    "$work/first/opt/precivox/lib/systemd/system"
cat >"$work/first/DEBIAN/control" <<'CONTROL'
Package: precivox
Version: 1.0.0.8
Architecture: amd64
Maintainer: Precivox maintainers <precivox@localhost>
Description: the first package
CONTROL
echo "a program" >"$work/first/opt/precivox/bin/precivox"
cp "$work/next/lib/systemd/system/$unit" "$work/first/opt/precivox/lib/systemd/system/"
cat >"$work/first/DEBIAN/prerm" <<'PRERM'
#!/bin/sh
systemctl stop precivox.service
systemctl disable precivox.service
PRERM
chmod 755 "$work/first/DEBIAN/prerm"
dpkg-deb -b "$work/first" "$work/first.deb" >/dev/null
dpkg_step -i "$work/first.deb"
printf '[ip]\nlocal=127.0.0.1\nsenha=7E90C55B1AD8F3E06B2C\n' \
    >"$root/opt/precivox/bin/sistema_yor.ini"
chmod 600 "$root/opt/precivox/bin/sistema_yor.ini"
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -s "/lib/systemd/system/$unit" "$root/etc/systemd/system/multi-user.target.wants/$unit"
touch "$work/running"
first=$(cat "$root/opt/precivox/bin/sistema_yor.ini")
dpkg_step -i "$deb"
expect_calls "deb-systemd-helper enable $unit" "deb-systemd-invoke start $unit" \
    "chown root:precivox $root/$settings"
[ "$(cat "$root/$settings")" = "$first" ] || fail "the first package's settings were not kept"
[ "$(mode_of "$settings")" = 640 ] || fail "settings file mode $(mode_of "$settings")"
[ "$(readlink "$root/opt/precivox/bin/sistema_yor.ini")" = "/$settings" ] ||
    fail "the program's folder has no link to the settings file"
[ ! -e "$root/opt/precivox/lib" ] || fail "the first package's unit is left in /opt"
enabled || fail "the unit is not enabled after the upgrade from the first package"
running || fail "the service is stopped after the upgrade from the first package"

echo "package: install, upgrade, remove, purge and the upgrade from the first package as expected"
