# Sourced by the tests of the installed program, with $build and $source_dir set: installs
# the program into a temporary folder ($bin), loads the sample store into a database of its
# own ($db) on the test server (127.0.0.1), writes the settings file, and cleans up on exit.
. "$source_dir/scripts/lib/installed-program.sh"
work=$(mktemp -d /tmp/precivox-program.XXXXXX)
db=program_$$
store_address=
cleanup() {
    clean_up_program
    [ -z "$store_address" ] || ip addr del "$store_address/32" dev lo 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    echo "--- precivox log:" >&2
    cat "$work/precivox.log" >&2 2>/dev/null || true
    exit 1
}

install_program "$build" "$work/install"
# The program's history goes to the test's own folder, never to a home folder.
export STATE_DIRECTORY=$work/state
bin=$PROGRAM_BIN
give_program_sample_store "$PRECIVOX_TEST_DB_PASSWORD" "$db"

# An address of the box on the store network, for a listener off loopback: put on the
# namespace's loopback interface, so that what is sent to it stays in the namespace's own
# stack; the namespace has no route out, before and after, which this checks. Removed on
# exit.
add_store_address() {
    no_route_out
    store_address=$1
    ip addr add "$store_address/32" dev lo
    no_route_out
}
no_route_out() {
    if ip route get 192.0.2.1 >/dev/null 2>&1; then
        fail "the test's namespace has a route out: $(ip route show table all)"
    fi
}

# Starts the program headless on 127.0.0.1:PORT from another current folder (the settings
# file is found beside the program), its log in $work/precivox.log. stop_program closes it
# with SIGTERM and fails unless it stops in order, with exit code 0.
start_precivox() {
    start_program "$work/precivox.log" "127.0.0.1:$1" --headless
}

# Every case the sample store lists in the head of its SQL, one "barcode<TAB>answer" a line,
# the answer as the terminal port's line with its TAB as a blank.
sample_store_cases() {
    local cases
    cases=$(awk '
        /^-- +barcode +case +description +price/ { column = index($0, "description"); next }
        column && /^-- (demo: | +)[0-9]{13} / {
            match($0, /[0-9]{13}/)
            barcode = substr($0, RSTART, 13)
            rest = substr($0, column)
            if (rest ~ /^\(not found\)/) { print barcode "\tNOTFOUND"; next }
            n = split(rest, parts, /  +/)
            print barcode "\tPRICE " parts[1] " " parts[n]
        }' "$source_dir/data/sql/sample-store.sql")
    [ "$(wc -l <<<"$cases")" -ge 20 ] || fail "the sample store lists too few cases"
    printf '%s\n' "$cases"
}
