#!/usr/bin/env bash
# Answer time, by hand (about 20 minutes), never in CI: the installed program runs headless
# against the sample store, once answering one scan per tick and once with
# --answer-immediately, while simulated terminals scan at offered rates. Each scan is timed
# from its SCAN sent to its answer received; one not answered within the deadline (2 s
# unless said) is dropped. Prints, per case, the scans answered and dropped, p50, p99 and
# max, and the program's CPU; then the tables and the goals.
# Builds build-answer-time/ (Release) and runs inside a private network namespace with a
# private MariaDB server on 127.0.0.1:3306; nothing leaves loopback.
#   bench/answer-time/answer-time.sh [SECTION...]
# Sections, all by default: grid burst steady search address rules history. Durations:
# ANSWER_TIME_CELL_SECONDS (20) for the grid, the search and the per-tick runs,
# ANSWER_TIME_LONG_SECONDS (60) for the immediate runs of the steady and rule-path cases;
# the history's case runs ANSWER_TIME_HISTORY_ROUNDS (4) times each way for the cell's
# seconds, at ANSWER_TIME_HISTORY_RATE scans a second (300).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${1:-}" != "--in-namespace" ]; then
    . scripts/lib/packages.sh
    . scripts/lib/namespace.sh
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    cmake -S . -B build-answer-time -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-answer-time -j2 --target precivox precivox-terminal answer_time_load \
        wakeup_latency >/dev/null
    exec_in_private_network "$0" --in-namespace "$@"
fi
shift
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(grid burst steady search address rules history)
cell_seconds=${ANSWER_TIME_CELL_SECONDS:-20}
long_seconds=${ANSWER_TIME_LONG_SECONDS:-60}
port=17520
load=build-answer-time/bench/answer-time/answer_time_load
wakeup_latency=build-answer-time/bench/answer-time/wakeup_latency
p99_bound_ms=100 # the search's: the highest rate with nothing dropped and p99 under this
rule_count=20000

# A descriptor for every terminal, in the program and in the load generator alike.
if [ "$(ulimit -Sn)" != unlimited ] && [ "$(ulimit -Sn)" -lt 1300 ]; then
    ulimit -Sn 1300 2>/dev/null || {
        echo "The open-files limit $(ulimit -Hn) is below the 1300 that 1,000 terminals need." >&2
        exit 1
    }
fi

. scripts/lib/private-mariadb.sh
. scripts/lib/installed-program.sh
. scripts/lib/percentiles.sh
ip link set lo up
work=$(mktemp -d /tmp/precivox-answer-time.XXXXXX)
cleanup() {
    clean_up_program
    stop_private_mariadb
    rm -rf "$work"
}
trap cleanup EXIT

password=precivox-answer-time
start_private_mariadb "$work/mariadb" "$password"
install_program build-answer-time "$work/install"
give_program_sample_store "$password" gerente
# The address case's 100 terminals on one address, as behind one router.
printf '\n[Terminais]\nPorEndereco=100\n' >>"$PROGRAM_BIN/sistema_yor.ini"

# The sample store's barcodes at branch 1 (see the head of data/sql/sample-store.sql): those
# priced without a discount rule, not-found ones included, and those of the rule path.
printf '%s\n' 7891317202644 7891317519407 7891317419967 7892585318716 7898001052844 \
    7891317756970 7891317152925 7891317499150 7891317003760 7894487979897 7892268943013 \
    7895555123457 7896389344568 >"$work/plain"
printf '%s\n' 7891317390495 7895755364810 7895438731298 7895121385067 7894804197218 \
    7892585556286 7891634191614 7891951804884 7891634954042 7892268576532 7892585160339 \
    7895438127244 7898002100131 >"$work/rule"
paste -d '\n' "$work/plain" "$work/rule" >"$work/mixed"

# Table 1, the one in force at branch 1, grows to $rule_count product rules, each for a
# product of its own, in the mix of bench/RulePathBench.cpp; the sample store's products
# and rules stay as they are.
add_rules() {
    local count
    count=$(sql_as_root "$password" -N gerente -e \
        "SELECT $rule_count - count(*) FROM prod_tabela_desconto
         WHERE tabela_desconto_id = 1 AND apagado <> 'S'")
    sql_as_root "$password" gerente -e "
        INSERT INTO produto (produto_id, barras, descricao, grupo_id, preco_vnd, preco2, preco3,
                             preco_cmp_un)
        SELECT 100000 + seq, concat('2', lpad(seq, 12, '0')), concat('PRODUTO ', seq), 13,
               1 + (seq % 1000) / 7, 0.95 * (1 + (seq % 1000) / 7),
               0.9 * (1 + (seq % 1000) / 7), 0.6 * (1 + (seq % 1000) / 7)
        FROM seq_1_to_$count;
        INSERT INTO prod_tabela_desconto (produto_id, tabela_desconto_id, pratica_preco,
            acrescimo, desconto, desconto_maximo, permite_promocao, permite_desc_qtde,
            permite_desc_avista, pratica_menor_preco)
        SELECT 100000 + seq, 1, case seq % 20 when 0 then 2 when 1 then 3 when 2 then 10 else 1 end,
               if(seq % 10 = 3, 5, 0), if(seq % 10 < 3, 2 + seq % 8, 0), 15,
               if(seq % 2 = 0, 'S', 'N'), if(seq % 3 = 0, 'S', 'N'), if(seq % 5 < 2, 'S', 'N'),
               if(seq % 4 = 1, 'S', 'N')
        FROM seq_1_to_$count;
        ANALYZE TABLE produto, prod_tabela_desconto;" >/dev/null
}

remove_rules() {
    sql_as_root "$password" gerente -e "
        DELETE FROM prod_tabela_desconto WHERE produto_id > 100000;
        DELETE FROM produto WHERE produto_id > 100000;"
}

mode=
log=
pid=
start_in_mode() {
    mode=$1
    log=$work/precivox-$mode.log
    local option=--answer-per-tick
    [ "$mode" = immediate ] && option=--answer-immediately
    start_program "$log" "127.0.0.1:$port" --headless "$option"
    pid=$PROGRAM_PID
    sleep 2 # past the start-up's first ticks
}

# The program's own wait and service times, from its scan lines in FILE after line FROM.
own_times() {
    local file=$1 from=$2 wait service
    read -r -a wait < <(tail -n +"$((from + 1))" "$file" |
        sed -n 's/^scan: .*(wait \([0-9]*\) ms, service [0-9]* ms)$/\1/p' | percentiles)
    read -r -a service < <(tail -n +"$((from + 1))" "$file" |
        sed -n 's/^scan: .*, service \([0-9]*\) ms)$/\1/p' | percentiles)
    echo "wait p50 ${wait[0]} ms, p99 ${wait[1]} ms; service p50 ${service[0]} ms," \
        "p99 ${service[1]} ms (${wait[2]} scans)"
}

# cell NAME TERMINALS BARCODES SECONDS [answer_time_load options...]
# Runs one case; its figures go to $work/NAME.summary, its caption to $work/NAME.caption.
cell() {
    local name=$1 terminals=$2 barcodes=$3 seconds=$4 before
    shift 4
    before=$(wc -l <"$log")
    echo "== $mode: $terminals terminals, ${*:-(default)}, $barcodes barcodes, $seconds s"
    "$load" --port "$port" --terminals "$terminals" --barcodes "$work/$barcodes" \
        --seconds "$seconds" --program-pid "$pid" --database-pid "$MARIADB_PID" \
        --summary "$work/$name.summary" "$@"
    echo "precivox's own log: $(own_times "$log" "$before");" \
        "$(tail -n +"$((before + 1))" "$log" | grep -c 'dropped' || true) lines about drops"
    echo
    sleep 2 # the terminals' departure settles before the next case
}

figure() {
    sed -n "s/^$2=//p" "$work/$1.summary"
}

# Whether a case answered everything within the deadline with p99 under the bound.
passed() {
    [ "$(figure "$1" dropped)" = 0 ] && awk "BEGIN { exit !($(figure "$1" p99_ms) < $p99_bound_ms) }"
}

grid() {
    local seconds=$cell_seconds terminals rate
    for terminals in 20 100 1000; do
        for rate in 1 10 50 200; do
            cell "grid-$mode-$terminals-$rate" "$terminals" mixed "$seconds" --rate "$rate"
        done
    done
}

burst() {
    if [ "$mode" = immediate ]; then
        cell "burst-$mode" 20 plain 20 --burst-every 2
    else
        # One burst, and time for the one scan a second to reach its last scan.
        cell "burst-$mode" 20 plain 25 --burst-every 25 --deadline-ms 25000
    fi
}

steady() {
    local seconds=$long_seconds
    [ "$mode" = immediate ] || seconds=$cell_seconds
    cell "steady-$mode" 100 plain "$seconds" --rate 50
}

rate_text() {
    if [ "$1" = 0 ]; then echo "none, not even 1 scan a second"; else echo "$1 scans a second"; fi
}

# From a start rate, doubles the rate while a case passes (halves it while one fails),
# then halves the gap between the highest that passed and the lowest that failed until it
# is within a tenth. Leaves the rate found in $work/search-MODE.rate (0: none, not even 1).
search() {
    local low=0 high=0 rate
    rate=$([ "$mode" = immediate ] && echo 100 || echo 1)
    while [ "$high" = 0 ] || [ "$low" = 0 ]; do
        cell "search-$mode-$rate" 100 plain "$cell_seconds" --rate "$rate"
        if passed "search-$mode-$rate"; then
            low=$rate
            if [ "$high" = 0 ]; then rate=$((rate * 2)); fi
        else
            high=$rate
            if [ "$rate" = 1 ]; then break; fi
            if [ "$low" = 0 ]; then rate=$((rate / 2)); fi
        fi
    done
    while [ "$low" -gt 0 ] && [ $((high - low)) -gt $((low / 10)) ]; do
        rate=$(((low + high) / 2))
        cell "search-$mode-$rate" 100 plain "$cell_seconds" --rate "$rate"
        if passed "search-$mode-$rate"; then low=$rate; else high=$rate; fi
    done
    echo "$low" >"$work/search-$mode.rate"
    echo "highest rate with nothing dropped and p99 under $p99_bound_ms ms ($mode):" \
        "$(rate_text "$low")"
    echo
}

# The highest rate found, with every terminal on one source address, as behind a router.
address() {
    [ "$mode" = immediate ] || return 0
    local rate
    rate=$(cat "$work/search-$mode.rate" 2>/dev/null || echo 200)
    [ "$rate" -gt 0 ] || rate=200
    cell "address-$mode" 100 plain "$cell_seconds" --rate "$rate" --per-address 0
}

# The history kept and not (Dias=0), in turn (off on, on off, ...: a machine that grows
# busier meanwhile weighs on both alike), at a rate the immediate mode holds with nothing
# dropped: the answer times side by side, and the rows the history's writer wrote
# meanwhile, read from /metrics before and after each run.
history() {
    [ "$mode" = immediate ] || return 0
    local rate=${ANSWER_TIME_HISTORY_RATE:-300} round kept name before order
    cp "$PROGRAM_BIN/sistema_yor.ini" "$work/settings"
    for round in $(seq "${ANSWER_TIME_HISTORY_ROUNDS:-4}"); do
        order="off on"
        [ $((round % 2)) = 1 ] || order="on off"
        for kept in $order; do
            stop_program
            cp "$work/settings" "$PROGRAM_BIN/sistema_yor.ini"
            [ "$kept" = on ] || printf '\n[Historico]\nDias=0\n' >>"$PROGRAM_BIN/sistema_yor.ini"
            STATE_DIRECTORY=$work/state-$kept start_in_mode immediate
            name=history-$kept-$round
            before=$(history_rows)
            cell "$name" 100 plain "$cell_seconds" --rate "$rate"
            echo "$before $(history_rows)" >"$work/$name.rows"
            echo "$name" >>"$work/history.runs"
        done
    done
    stop_program
    cp "$work/settings" "$PROGRAM_BIN/sistema_yor.ini"
    STATE_DIRECTORY=$work/state-on start_in_mode immediate
}

# The history's rows written and dropped since the program started.
history_rows() {
    /usr/bin/python3 -c 'import urllib.request
print(urllib.request.urlopen("http://127.0.0.1:7580/metrics").read().decode())' | awk '
        /^precivox_history_rows_written_total / { written = $2 }
        /^precivox_history_rows_dropped_total / { dropped = $2 }
        END { printf "%d %d", written, dropped }'
}

rules() {
    local seconds=$long_seconds
    [ "$mode" = immediate ] || seconds=$cell_seconds
    add_rules
    cell "rules-$mode" 100 rule "$seconds" --rate 20
    remove_rules
}

# The machine's own hiccups, before and after: every figure below stands on them.
"$wakeup_latency" 10 >"$work/machine-before"
echo "the machine before the cases: $(cat "$work/machine-before")"
echo

for each_mode in per-tick immediate; do
    start_in_mode "$each_mode"
    for section in "${sections[@]}"; do
        "$section"
    done
    stop_program
done

"$wakeup_latency" 10 >"$work/machine-after"

. bench/answer-time/tables.sh
print_tables
