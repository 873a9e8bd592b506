#!/usr/bin/env bash
# The history against the installed program (history_checks.py): what the terminals did,
# kept in the state folder across a restart and a kill, read back by the console's routes;
# no history with Dias=0, and a state folder that cannot be used. Run by ctest inside the
# test namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
/usr/bin/python3 "$(dirname "$0")/history_checks.py" "$bin" "$work"
