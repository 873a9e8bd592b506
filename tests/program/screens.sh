#!/usr/bin/env bash
# Screens against the installed program: a screen's WebSocket beside terminals over TCP,
# prices asked by address, the screens listener's own rules and its options
# (screens_checks.py, with the cases the sample store lists). Run by ctest inside the test
# namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"

sample_store_cases >"$work/cases"

# The bad values stop the program as a bad --web does.
for value in 127.0.0.1 localhost:7590 0.0.0.0:75900; do
    status=0
    "$bin/precivox" --headless --screens "$value" 2>"$work/precivox.log" || status=$?
    [ "$status" -eq 2 ] || fail "--screens $value: exit status $status, expected 2"
    grep -qF "precivox: --screens value \"$value\" is neither off nor ADDRESS:PORT" \
        "$work/precivox.log" || fail "--screens $value: the value is not named"
done
status=0
PRECIVOX_SCREENS_LISTEN= "$bin/precivox" --headless 2>"$work/precivox.log" || status=$?
[ "$status" -eq 2 ] || fail "empty PRECIVOX_SCREENS_LISTEN: exit status $status, expected 2"
grep -qF 'PRECIVOX_SCREENS_LISTEN value "" is neither off nor ADDRESS:PORT' "$work/precivox.log" ||
    fail "empty PRECIVOX_SCREENS_LISTEN: the value is not named"

/usr/bin/python3 -u "$(dirname "$0")/screens_checks.py" "$bin" "$work" "$work/cases" "$db"
