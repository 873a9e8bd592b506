#!/usr/bin/env bash
# The console off loopback, over HTTPS, against the installed program (console_https.py):
# on an address of the store network that the test's namespace keeps to itself, with a
# certificate made for the box and with the store's own, and their faults. Run by ctest
# inside the test namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
add_store_address 10.255.0.1
/usr/bin/python3 "$(dirname "$0")/console_https.py" "$bin" "$work" 'senha do console' 10.255.0.1
