#!/usr/bin/env bash
# Builds Precivox and the terminal simulator, installs them into build/demo and, inside a
# network namespace of its own (loopback only: nothing reaches the box's network, its
# MariaDB or its Precivox), starts a private MariaDB with the sample store and Precivox
# against it, then scans the sample store's barcodes with the simulator.
#
#   scripts/demo.sh          scans, prints the answers, stops everything, exits 0
#   scripts/demo.sh --serve  leaves Precivox serving in the namespace until Ctrl-C, and
#                            says how to reach it
#
# Build output goes to build/demo-build.log, shown when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
. scripts/lib/packages.sh
. scripts/lib/namespace.sh
. scripts/lib/installed-program.sh
serve=0
case "${1:-}" in
"") ;;
--serve) serve=1 ;;
*)
    echo "usage: scripts/demo.sh [--serve]" >&2
    exit 2
    ;;
esac

say() { echo "demo: $*"; }

# usage: logged LOG COMMAND...   (the end of LOG is shown when COMMAND fails)
logged() {
    local log=$1
    shift
    if ! "$@" >>"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "demo: failed: $* (whole log: $log)" >&2
        exit 1
    fi
}

if [ -z "${PRECIVOX_DEMO_NAMESPACE:-}" ]; then
    say "checking the Debian packages it needs"
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    log=$source_dir/build/demo-build.log
    mkdir -p build
    : >"$log"
    say "configuring build/ (log: build/demo-build.log)"
    logged "$log" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    say "building precivox and precivox-terminal"
    logged "$log" cmake --build build --target precivox precivox-terminal
    say "installing them into build/demo"
    rm -rf build/demo
    logged "$log" install_program build "$source_dir/build/demo"
    # Without root a user namespace owns the network namespace, which changes how to reach it.
    if [ "$(id -u)" -eq 0 ]; then PRECIVOX_DEMO_NAMESPACE=network; else PRECIVOX_DEMO_NAMESPACE=user; fi
    export PRECIVOX_DEMO_NAMESPACE
    exec_in_private_network "$0" "$@"
fi

ip link set lo up
. scripts/lib/private-mariadb.sh
install=$source_dir/build/demo/bin
PROGRAM_BIN=$install
work=$(mktemp -d /tmp/precivox-demo.XXXXXX)
tail_pid=

# Everything it started, by pid: background jobs of a script ignore Ctrl-C's SIGINT. A
# second Ctrl-C must not cut the cleanup short.
cleanup() {
    trap - EXIT
    trap '' INT TERM HUP
    [ -z "$tail_pid" ] || kill "$tail_pid" 2>/dev/null || true
    # Without a pid, wait would wait for the database server too.
    [ -z "$tail_pid" ] || wait "$tail_pid" 2>/dev/null || true
    clean_up_program
    stop_private_mariadb
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

say "starting a private MariaDB on 127.0.0.1:3306 in the namespace, with the sample store"
password=precivox-demo
start_private_mariadb "$work/mariadb" "$password"
give_program_sample_store "$password" gerente

mode=--headless
if [ "$serve" -eq 1 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    mode=
fi
listen=127.0.0.1:7510
say "starting Precivox (${mode:-window}) on $listen, its log in $work/precivox.log"
# Prices are shown with the separators of the locale: the store's, Brazilian Portuguese.
start_program "$work/precivox.log" "$listen" $mode

if [ "$serve" -eq 1 ]; then
    if [ "$PRECIVOX_DEMO_NAMESPACE" = user ]; then
        enter="nsenter -t $$ -U -n --preserve-credentials"
    elif [ -n "${SUDO_USER:-}" ]; then
        enter="sudo nsenter -t $$ -n"
    else
        enter="nsenter -t $$ -n"
    fi
    cat <<EOF
demo: serving on $listen inside this demo's own network namespace (process $$).
From another shell of this machine, enter the namespace and connect a terminal:
  $enter $install/precivox-terminal --number 2 7891317202644
  (printf 'HELLO 3\\nSCAN 7891317519407\\n'; sleep 3) | $enter nc -q 1 127.0.0.1 7510 | iconv -f latin1
(nc from the package netcat-openbsd; the answers travel as Latin-1, which iconv turns into
UTF-8 once nc ends). Ctrl-C here stops Precivox and the database server.
Precivox's log:
EOF
    tail -n +1 -f "$work/precivox.log" &
    tail_pid=$!
    wait "$PROGRAM_PID" || true
    PROGRAM_PID=
    exit 0
fi

# The sample store lists the barcodes that show each way a price is found.
awk '
    /^-- +barcode +case +description +price/ { column = index($0, "description"); next }
    column && /^-- demo: / {
        case_text = substr($0, 25, column - 25)
        sub(/ +$/, "", case_text)
        print $3 "\t" case_text
    }' data/sql/sample-store.sql >"$work/cases"
say "scanning at terminal 1 (one scan per second, as the terminals are polled):"
"$install/precivox-terminal" --number 1 --timeout 15 $(cut -f1 "$work/cases") >"$work/answers"
paste "$work/cases" "$work/answers" | awk -F'\t' '{ printf "  %s  %-45s %s\n", $1, $2, $3 }'
stop_program
echo
say "Precivox's log of those scans:"
grep "^scan:" "$work/precivox.log"
