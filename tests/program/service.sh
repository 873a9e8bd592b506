#!/usr/bin/env bash
# The installed program as a service: systemd's notifications, the journal's priorities,
# health, readiness through a database outage and the figures (service_checks.py), against
# a database server of the test's own on 127.0.0.6 that it kills and starts again. Run by
# ctest inside the test namespace.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
. "$source_dir/scripts/lib/private-mariadb.sh"
# The checks start the server again themselves: it is stopped by the pid it wrote.
stop_test_server() {
    local pid
    pid=$(cat "$work/db/mysqld.pid" 2>/dev/null) || pid=
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
        while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    fi
    stop_private_mariadb
}
trap 'stop_test_server; cleanup' EXIT

start_private_mariadb "$work/db" "$PRECIVOX_TEST_DB_PASSWORD" 127.0.0.6
SQL_HOST=127.0.0.6 load_sample_store "$PRECIVOX_TEST_DB_PASSWORD" store
sed -i 's/^local=.*/local=127.0.0.6/; s/^database=.*/database=store/' "$bin/sistema_yor.ini"
/usr/bin/python3 "$(dirname "$0")/service_checks.py" "$bin" "$work" "$work/db" "$source_dir"
