#!/usr/bin/env bash
# Soak, by hand (about 11 minutes), never in CI: 300 terminals scan the sample store at
# random for 10 minutes against the installed program, headless, while the database server
# is stopped and started again twice, at a third and at two thirds of the time. Builds
# build-soak/ (Release) and runs inside a private network namespace with a private MariaDB
# server on 127.0.0.1:3306; nothing leaves loopback. The program answers one scan a tick,
# as the first soak's figures were taken, or each as it arrives with --answer-immediately.
#   bench/soak/soak.sh [--answer-immediately] [SECONDS [TERMINALS]]
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${1:-}" != "--in-namespace" ]; then
    . scripts/lib/packages.sh
    . scripts/lib/namespace.sh
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-soak --target precivox precivox-terminal soak_terminals >/dev/null
    exec_in_private_network "$0" --in-namespace "$@"
fi
shift
program_flags=(--answer-per-tick)
if [ "${1:-}" = --answer-immediately ]; then
    program_flags=(--answer-immediately)
    shift
fi
seconds=${1:-600}
terminals=${2:-300}

# A descriptor for every terminal, in the program and in the terminals' process alike.
if [ "$(ulimit -Sn)" != unlimited ] && [ "$(ulimit -Sn)" -lt $((terminals + 300)) ]; then
    ulimit -Sn $((terminals + 300)) 2>/dev/null || {
        echo "The open-files limit $(ulimit -Hn) is too low for $terminals terminals." >&2
        exit 1
    }
fi

. scripts/lib/private-mariadb.sh
. scripts/lib/installed-program.sh
ip link set lo up
work=$(mktemp -d /tmp/precivox-soak.XXXXXX)
cleanup() {
    clean_up_program
    # A restart leaves a server that this shell did not start: stop it by its pid file,
    # and let it finish writing before its folder goes.
    local server
    if [ -f "$work/mariadb/mysqld.pid" ]; then
        server=$(cat "$work/mariadb/mysqld.pid")
        if kill "$server" 2>/dev/null; then
            while kill -0 "$server" 2>/dev/null; do sleep 0.05; done
        fi
    fi
    stop_private_mariadb
    rm -rf "$work"
}
trap cleanup EXIT

password=precivox-soak
start_private_mariadb "$work/mariadb" "$password"
install_program build-soak "$work/install"
give_program_sample_store "$password" gerente
# Every barcode of the store, and two that are nowhere.
{
    sql_as_root "$password" -N gerente -e "SELECT barras FROM produto UNION SELECT barras FROM barras"
    printf '7895555123457\n0000000000000\n'
} >"$work/barcodes"

port=17600
start_program "$work/precivox.log" "127.0.0.1:$port" --headless ${program_flags[@]+"${program_flags[@]}"}
pid=$PROGRAM_PID

build-soak/bench/soak/soak_terminals --port "$port" --terminals "$terminals" \
    --seconds "$seconds" --barcodes "$work/barcodes" --program-pid "$pid" \
    --restart-at $((seconds / 3)) --restart-at $((2 * seconds / 3)) \
    --restart-command ". scripts/lib/private-mariadb.sh && restart_private_mariadb $work/mariadb"
stop_program

log=$work/precivox.log
echo "program log: $(grep -c '^scan: ' "$log") scans, $(grep -c '^scan: .*, error: ' "$log")" \
    "ended with an error, $(grep -c '^error box' "$log") error boxes," \
    "$(grep -c 'dropped' "$log") lines about dropped scans"
grep '^scan: .*, error: ' "$log" | sed 's/^scan: terminal [0-9]*, barcode "[0-9]*", //' |
    sort | uniq -c || true
