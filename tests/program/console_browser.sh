#!/usr/bin/env bash
# The console's page in headless Chromium against the installed program, with simulated
# terminals over the wire (console_browser.py): first on loopback without a password, then
# with one over HTTPS on an address of the store network that the test's namespace keeps
# to itself. Run by ctest inside the test namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
password='senha do console'
hash=$(printf '%s' "$password" | "$bin/precivox" --hash-web-password)
add_store_address 10.255.0.2
/usr/bin/python3 "$(dirname "$0")/console_browser.py" "$bin" "$work" "$hash" "$password" \
    10.255.0.2
