#!/usr/bin/env bash
# The installed program as a store runs it: headless, against the sample store, with
# several simulated terminals scanning every case the sample store lists (plain prices,
# branch prices, promotions, additional barcodes, rule-engine prices, scale labels, not
# found), the terminal list and keep-alives, a configuration reply, SIGTERM, and scale
# labels without [Etiquetas]. Run by ctest inside the test namespace.
# With a third argument "per-tick" the scans are answered one per second
# (PRECIVOX_ANSWER_PER_TICK=1) instead of as they arrive: the same answers either way.
set -euo pipefail
build=$1
source_dir=$2
mode=${3:-immediate}
if [ "$mode" = per-tick ]; then export PRECIVOX_ANSWER_PER_TICK=1; fi
. "$(dirname "$0")/installed_program.sh"

sample_store_cases >"$work/cases"

port=17511
start_precivox "$port"
if [ "$mode" = per-tick ]; then
    grep -q "answering one scan per second over all terminals (PRECIVOX_ANSWER_PER_TICK=1)" \
        "$work/precivox.log" || fail "not answering one scan per second"
else
    grep -q "answering each scan as it arrives (the default without a window)" \
        "$work/precivox.log" || fail "not answering at once by default"
fi

# A terminal that only listens, for the list and the keep-alives.
{ sleep 4; } | "$bin/precivox-terminal" --port "$port" --number 40 --keep-alives 2>"$work/idle.err" &
idle=$!

# Four terminals scan at once, each its share of the cases in order.
split -n r/4 "$work/cases" "$work/share."
terminal=30
scanners=()
for share in "$work"/share.*; do
    terminal=$((terminal + 1))
    "$bin/precivox-terminal" --port "$port" --number "$terminal" --timeout 30 \
        $(cut -f1 "$share") >"$share.got" 2>"$share.err" &
    scanners+=($!)
done
for scanner in "${scanners[@]}"; do
    wait "$scanner" || true
done
for share in "$work"/share.??; do
    if ! diff <(cut -f2 "$share") "$share.got" >"$share.diff"; then
        paste "$share" "$share.got" >&2
        fail "answers differ from the sample store's list ($(basename "$share"))"
    fi
done

# A configuration a terminal sends unasked is taken and logged, and kept out of the boxes.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'HELLO 50\nCONFIG 10.0.0.1\t10.0.0.50\t255.255.255.0\tBEM\tVINDO\tA\tLOJA\t200\n' >&3
for _ in $(seq 30); do
    grep -q "configuration reply" "$work/precivox.log" && break
    sleep 0.1
done
exec 3>&-
grep -q 'configuration reply from terminal 50 kept out of the boxes (no terminal was asked): "10.0.0.1" "10.0.0.50" "255.255.255.0" "BEM" "VINDO" "A" "LOJA" 200' \
    "$work/precivox.log" || fail "the configuration reply was not logged"

wait "$idle" || fail "the idle terminal failed"
alive=$(sed -n 's/.* \([0-9][0-9]*\) keep-alives received.*/\1/p' "$work/idle.err")
[ "${alive:-0}" -ge 3 ] || fail "expected at least 3 keep-alives in 4 s, got '${alive:-none}'"
grep -q "terminals connected: .*127.0.0.1:40" "$work/precivox.log" || fail "terminal 40 not listed"
grep -q 'PRICE "AZEITE EXTRA VIRGEM" 32,58, rule (product): Praticando Preço 1 do produto. | ' \
    "$work/precivox.log" || fail "the rule path is not explained in the log"
grep -q 'barcode "2003720112389", PRICE "PICANHA BOVINA KG" 89,90, label code 00372 value 011238, plain' \
    "$work/precivox.log" || fail "the scale label is not named in the log"
grep -q 'barcode "2003720112388", NOTFOUND, invalid label code 00372 value 011238 (wrong check digit)' \
    "$work/precivox.log" || fail "the invalid scale label is not named in the log"

stop_program

# Without [Etiquetas] a scale label is not found, as before the section existed; a product
# whose own barcode has a label's form is still itself.
sed -i '/^\[Etiquetas\]/,$d' "$bin/sistema_yor.ini"
start_precivox $((port + 1))
got=$("$bin/precivox-terminal" --port $((port + 1)) --number 31 --timeout 15 \
    2003720112389 2003720044956) || true
[ "$got" = $'NOTFOUND\nPRICE PICANHA BANDEJA 500G 44,95' ] ||
    fail "without [Etiquetas]: expected the label not found and the product itself, got '$got'"
stop_program
echo "end to end ($mode): $(wc -l <"$work/cases") cases answered as listed, list, keep-alives, configuration, SIGTERM, labels without [Etiquetas]"
