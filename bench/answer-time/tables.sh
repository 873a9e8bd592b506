# shellcheck shell=bash disable=SC2154
# The tables of bench/answer-time/answer-time.sh, from the summaries its cases left in
# $work; sourced by it, with its figure, passed and $p99_bound_ms.

# | answered | dropped | p50 | p99 | max | precivox CPU | database CPU | of one case
case_columns() {
    local name=$1
    printf '%s | %s | %.1f ms | %.1f ms | %.1f ms | %.1f %% | %.1f %% |' \
        "$(figure "$name" answered)" "$(figure "$name" dropped)" "$(figure "$name" p50_ms)" \
        "$(figure "$name" p99_ms)" "$(figure "$name" max_ms)" "$(figure "$name" cpu_percent)" \
        "$(figure "$name" database_cpu_percent)"
}

seconds_of() {
    printf '%.0f' "$(figure "$1" span_seconds)"
}

# met CONDITION [ASSIGNMENTS]: yes or no, CONDITION being awk after the assignments.
met() {
    if awk "BEGIN { ${2:-} exit !($1) }"; then echo yes; else echo no; fi
}

grid_table() {
    local name each_mode terminals rate
    echo "Offered rates (plain and rule-path barcodes of the sample store, in turn):"
    echo
    echo "| Mode | Terminals | Offered a second | Seconds | Answered | Dropped | p50 | p99 | Max |" \
        "Precivox CPU | Database CPU |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
    for each_mode in immediate per-tick; do
        for terminals in 20 100 1000; do
            for rate in 1 10 50 200; do
                name=grid-$each_mode-$terminals-$rate
                [ -f "$work/$name.summary" ] || continue
                echo "| $each_mode | $terminals | $rate | $(seconds_of "$name") | $(case_columns "$name")"
            done
        done
    done
    echo
}

# goal_row NAME CASE GOAL CONDITION: CONDITION is awk over the case's figures, named as in
# its summary.
goal_row() {
    local name=$1 caption=$2 goal=$3 condition=$4 key figures=
    [ -f "$work/$name.summary" ] || return 0
    for key in dropped p99_ms max_ms; do
        figures+="$key = $(figure "$name" "$key"); "
    done
    echo "| $caption | $(seconds_of "$name") | $(case_columns "$name") $goal |" \
        "$(met "$condition" "$figures") |"
}

search_table() {
    local each_mode summary name rate
    echo "The search for the highest rate with nothing dropped and p99 under $p99_bound_ms ms" \
        "(100 terminals, plain barcodes):"
    echo
    echo "| Mode | Offered a second | Seconds | Answered | Dropped | p50 | p99 | Max |" \
        "Precivox CPU | Database CPU | Passes |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
    for each_mode in immediate per-tick; do
        for summary in "$work"/search-"$each_mode"-*.summary; do
            [ -f "$summary" ] || continue
            name=$(basename "$summary" .summary)
            rate=${name##*-}
            echo "$rate $name"
        done | sort -n | while read -r rate name; do
            echo "| $each_mode | $rate | $(seconds_of "$name") | $(case_columns "$name")" \
                "$(passed "$name" && echo yes || echo no) |"
        done
    done
    echo
}

goals_table() {
    local each_mode rate caption
    echo "The goals (immediate mode; per-tick mode for comparison):"
    echo
    echo "| Case | Seconds | Answered | Dropped | p50 | p99 | Max | Precivox CPU | Database CPU |" \
        "Goal | Met |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
    for each_mode in immediate per-tick; do
        goal_row "burst-$each_mode" "$each_mode: 20 terminals scanning at once" \
            "all answered within 250 ms" "dropped == 0 && max_ms <= 250"
        goal_row "steady-$each_mode" "$each_mode: 100 terminals, 50 scans a second" \
            "nothing dropped, p99 under 20 ms" "dropped == 0 && p99_ms < 20"
        goal_row "rules-$each_mode" "$each_mode: rule path, $rule_count rules, 20 scans a second" \
            "p99 under 30 ms" "p99_ms < 30"
        goal_row "address-$each_mode" \
            "$each_mode: the highest rate, 100 terminals all from one address" \
            "nothing dropped, p99 under $p99_bound_ms ms" "dropped == 0 && p99_ms < $p99_bound_ms"
    done
    for each_mode in immediate per-tick; do
        [ -f "$work/search-$each_mode.rate" ] || continue
        rate=$(cat "$work/search-$each_mode.rate")
        if [ "$rate" = 0 ]; then
            echo "| $each_mode: the highest rate with nothing dropped and p99 under" \
                "$p99_bound_ms ms: $(rate_text 0) | | | | | | | | | 500 scans a second or more | no |"
        else
            caption="$each_mode: the highest rate with nothing dropped and p99 under"
            caption+=" $p99_bound_ms ms: $(rate_text "$rate"), 100 terminals"
            goal_row "search-$each_mode-$rate" "$caption" "500 scans a second or more" \
                "$rate >= 500"
        fi
    done
    echo
}

# The median of the p99s of the history's runs kept (on) or not (off).
history_median_p99() {
    grep -- "-$1-" "$work/history.runs" | while read -r name; do figure "$name" p99_ms; done |
        sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The history's runs, in the order they ran: kept and not, in turn, at one rate.
history_table() {
    local name kept round rows on off
    [ -f "$work/history.runs" ] || return 0
    echo "The history kept and not (Dias=0), in turn, 100 terminals, plain barcodes," \
        "${ANSWER_TIME_HISTORY_RATE:-300} offered a second (immediate mode):"
    echo
    echo "| History | Round | Seconds | Answered | Dropped | p50 | p99 | Max | Precivox CPU |" \
        "Database CPU | Rows written | a second | Rows dropped |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    while read -r name; do
        kept=${name#history-}
        round=${kept#*-}
        kept=${kept%-*}
        read -r -a rows <"$work/$name.rows"
        echo "| $kept | $round | $(seconds_of "$name") | $(case_columns "$name")" \
            "$((rows[2] - rows[0])) | $(awk "BEGIN { printf \"%.0f\", \
                (${rows[2]} - ${rows[0]}) / $(figure "$name" span_seconds) }") |" \
            "$((rows[3] - rows[1])) |"
    done <"$work/history.runs"
    on=$(history_median_p99 on)
    off=$(history_median_p99 off)
    echo
    echo "Median p99: $on ms with the history, $off ms without; the ratio" \
        "$(awk "BEGIN { printf \"%.2f\", $on / $off }") (goal: at most 1.1)."
    echo
}

print_tables() {
    echo "Measured with the load average at $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes)" \
        "on $(nproc) cores; a scan not answered within 2 s is dropped unless said."
    echo
    echo "The machine, before the cases: $(cat "$work/machine-before")"
    echo "and after them: $(cat "$work/machine-after")"
    echo
    grid_table
    goals_table
    search_table
    history_table
}
