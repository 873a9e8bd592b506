#!/usr/bin/env bash
# The console's HTTP requests against the installed program, as the contract gives them,
# with a console password and simulated terminals over the wire (console_checks.py). Run by
# ctest inside the test namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
hash=$(printf '%s' 'senha do console' | "$bin/precivox" --hash-web-password)
printf '\n[Web]\nSenha=%s\n' "$hash" >>"$bin/sistema_yor.ini"
/usr/bin/python3 "$(dirname "$0")/console_checks.py" "$bin" "$work" 'senha do console'
