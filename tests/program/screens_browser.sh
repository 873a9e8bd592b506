#!/usr/bin/env bash
# The screen page in headless Chromium against the installed program (screens_browser.py).
# Run by ctest inside the test namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
/usr/bin/python3 "$(dirname "$0")/screens_browser.py" "$bin" "$work"
