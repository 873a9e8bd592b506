#!/usr/bin/env bash
# The package's unit as systemd reads it: valid, and its sandbox kept tight (an exposure of
# 2.0 or lower in systemd-analyze's rating). The program it starts is this build's.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d /tmp/precivox-unit.XXXXXX)
trap 'rm -rf "$work"' EXIT
sed "s#^ExecStart=/opt/precivox/bin/precivox #ExecStart=$build/program/precivox #" \
    "$source_dir/packaging/precivox.service" >"$work/precivox.service"
grep -q "^ExecStart=$build/program/precivox " "$work/precivox.service" || {
    echo "FAILED: the unit's ExecStart is not /opt/precivox/bin/precivox" >&2
    exit 1
}
systemd-analyze verify "$work/precivox.service"
if ! systemd-analyze security --offline=true --threshold=20 "$work/precivox.service" \
    >"$work/security.txt"; then
    cat "$work/security.txt" >&2
    echo "FAILED: the unit's exposure is above 2.0" >&2
    exit 1
fi
tail -n 1 "$work/security.txt"
