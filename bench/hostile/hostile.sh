#!/usr/bin/env bash
# Attacks from the store network on the installed program, by hand (about 4 minutes),
# never in CI: headless, against the sample store, inside a private network namespace
# with a private MariaDB server on 127.0.0.1:3306; the attackers (bench/hostile/attack.py)
# bind to 127.0.0.x to play several hosts and nothing leaves loopback.
#   1. 4,300 silent connections from one address, then 4,000 from eight, each kept open
#      (reopened when the program closes one): a registered terminal scans a rule-path
#      barcode and new terminals register from another address meanwhile;
#   2. 128 terminals queue 8 scans each and go (from 16 addresses, then from one): then a
#      real terminal scans;
#   3. a CONFIG line whose texts hold ESC, CR and CSI: the program logs it escaped;
#   4. HELLO 12 from 127.0.0.3 while terminal 12 scans from 127.0.0.2; then, both gone,
#      HELLO 12 from 127.0.0.3 again;
#   5. terminals keep their scans waiting, refilled as answered (8 terminals from one
#      address, 64 scans; then 8 from each of 16 addresses, 1,024 scans) while a real
#      terminal scans: one scan a tick, then answering at once;
#   6. one address registers all the terminals it may, then another address says HELLO;
#      then 1,024 terminals from 17 addresses: how many are welcomed and kept alive;
#   7. the console (no password) read and its discount table changed under a foreign Host
#      and Origin, as a page of another site whose name points at 127.0.0.1 would;
#   8. 300 unknown barcodes of 1,000 bytes, then the console's list of them, and a real
#      terminal's scans while the console page refreshes every second (answering at once);
#   9. with a console password: a login closing at once, one over HTTP/1.0, 12 wrong logins
#      at once from one address and the operator's own login from another;
#  10. the program restarted with [Terminais] Permitidos=127.0.0.0/26 and 7=127.0.0.7:
#      strangers, HELLO 7 from another address, terminal 7 served;
#  11. the program restarted under an open-files limit of 1024, so that the descriptors the
#      terminal connections may use are fewer than 1024: the silent flood again.
# The program's soft open-files limit starts at 1024, which it raises to 4096 itself.
# Each attack prints one line of figures: the program's peak descriptors where they matter,
# the legitimate terminal's answer times (median and max of its scans in turn, or no answer
# within a patience) and what the attacker saw; after each, the count of raw control bytes
# in the log lines it caused. The figures say what happened and assume neither outcome.
# Builds build-bench/ (Release), or uses the build folder in $BUILD.
#   bench/hostile/hostile.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD:-build-bench}
if [ "${1:-}" != "--in-namespace" ]; then
    . scripts/lib/packages.sh
    . scripts/lib/namespace.sh
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" python3
    if [ -z "${BUILD:-}" ]; then
        cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
        cmake --build build-bench -j2 --target precivox precivox-terminal >/dev/null
    fi
    exec_in_private_network "$0" --in-namespace
fi

barcode=7894804197218 # product rule, branch promotion: CAFÉ TORRADO E MOÍDO 15,99
table=5               # CARTÃO DE CRÉDITO: 3 % on price 1, the same barcode at 20,50
port=17512
web=7580
attack=(/usr/bin/python3 bench/hostile/attack.py)
# The attackers hold up to 4,300 connections at once.
ulimit -n 8192 2>/dev/null || ulimit -Sn "$(ulimit -Hn)"

. scripts/lib/private-mariadb.sh
. scripts/lib/installed-program.sh
ip link set lo up
work=$(mktemp -d /tmp/precivox-hostile.XXXXXX)
cleanup() {
    clean_up_program
    stop_private_mariadb
    rm -rf "$work"
}
trap cleanup EXIT

password=precivox-hostile
start_private_mariadb "$work/mariadb" "$password"
install_program "$build" "$work/install"
bin=$PROGRAM_BIN
give_program_sample_store "$password" gerente

# usage: start_under_limit HARD_LIMIT [PROGRAM-ARGUMENTS...]
start_under_limit() {
    local hard=$1
    shift
    log=$work/precivox-$((++runs)).log
    local PROGRAM_LAUNCHER=(prlimit --nofile=1024:"$hard")
    STATE_DIRECTORY=$work/state start_program "$log" "127.0.0.1:$port" --headless \
        --web "127.0.0.1:$web" "$@"
    pid=$PROGRAM_PID
    sleep 2 # past the start-up's first ticks
    echo "   (program $pid${1:+ $*}, open-files limit $(awk '/Max open files/ { print $4 }' \
        "/proc/$pid/limits"))"
}

# usage: run TITLE ATTACK-ARGUMENTS...: the attack, then the program's log lines it caused
# (kept in $caused).
run() {
    local title=$1 before
    shift
    echo "== $title"
    before=$(wc -l <"$log")
    "${attack[@]}" "$@" --port "$port" --pid "$pid" --barcode "$barcode" | sed 's/^/   /'
    sleep 1
    caused=$(tail -n +"$((before + 1))" "$log")
    echo "   program log: $(wc -l <<<"$caused") lines during the attack, of which" \
        "$(grep -c -v '^scan: ' <<<"$caused" || true) not about scans;" \
        "raw control bytes in them: $(raw_controls <<<"$caused")"
}

# The lines of standard input holding a control byte but LF, C1 in UTF-8 included.
raw_controls() {
    LC_ALL=C grep -caP '[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]' || true
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
runs=0
start_under_limit 4096 --answer-per-tick
run "silent flood, one address" silent --hosts 1 --count 4300
run "silent flood, eight addresses" silent --hosts 8 --count 4000
run "departed terminals, 16 addresses" departed --hosts 16
run "departed terminals, one address" departed --hosts 1
run "CONFIG line with ESC, CR and CSI" config
echo "   as logged: $(grep -a 'configuration reply' <<<"$caused")"
run "number theft: HELLO 12 from another address" theft --patience 5
# A scan waiting behind 64 takes a minute: waited for once, so that the figure is its time.
run "64 scans kept waiting from one address, one scan a tick" crowd --hosts 1 \
    --patience 90 --slow 15 --web-port "$web"
run "1,024 scans kept waiting from 16 addresses, one scan a tick" crowd --hosts 16 \
    --patience 15 --web-port "$web"
run "one address registers all it may" slots --patience 5 --rounds 3
run "1,024 terminals from 17 addresses" keepalive --hosts 17 --count 1024 --patience 5
run "console under a foreign Host and Origin (DNS rebinding)" rebinding --table "$table" \
    --web-port "$web"
stop_program

start_under_limit 4096 --answer-immediately
run "64 scans kept waiting from one address, answering at once" crowd --hosts 1 \
    --rounds 10 --patience 10 --web-port "$web"
run "1,024 scans kept waiting from 16 addresses, answering at once" crowd --hosts 16 \
    --rounds 10 --patience 10 --web-port "$web"
run "300 unknown barcodes of 1,000 bytes, then the console" unknown --rounds 20 \
    --web-port "$web"
stop_program

console_password=precivox-hostile-console
printf '\n[Web]\nSenha=%s\n' \
    "$(printf '%s' "$console_password" | "$bin/precivox" --hash-web-password)" \
    >>"$bin/sistema_yor.ini"
start_under_limit 4096 --answer-per-tick
run "console logins (with a password)" logins --password "$console_password" \
    --web-port "$web"
stop_program
sed -i '/^\[Web\]/,$d' "$bin/sistema_yor.ini"

printf '\n[Terminais]\nPermitidos=127.0.0.0/26\n7=127.0.0.7\n' >>"$bin/sistema_yor.ini"
start_under_limit 4096 --answer-per-tick
run "allow-list and binding" allowlist
stop_program
sed -i '/^\[Terminais\]/,$d' "$bin/sistema_yor.ini"

start_under_limit 1024 --answer-per-tick
run "silent flood, one address, open-files limit 1024" silent --hosts 1 --count 4300
stop_program
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg), $SECONDS s in all"
echo "Lines of the last program log not about scans:"
grep -v '^scan: ' "$log" | sed 's/^/   /' | head -20
