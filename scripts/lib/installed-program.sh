# shellcheck shell=bash
# The installed program as the tests, the demo and the benchmarks run it: installed into a
# folder, given the sample store on a private database server (sample-store.sh), started
# with its terminal listener on a loopback address and stopped as a service manager stops
# it. A program that does not listen, or does not stop in order, ends the calling script
# with exit status 1, what went wrong and the end of its log.
#
# usage: install_program BUILD FOLDER   installs BUILD into FOLDER and sets PROGRAM_BIN to
#                                       FOLDER/bin (or set PROGRAM_BIN to the absolute path
#                                       of a build's own program folder instead)
#        give_program_sample_store PASSWORD DATABASE [BRANCH]
#                                       the sample store into DATABASE of the private server
#                                       (127.0.0.1, or SQL_HOST), and the settings file
#                                       beside the program, pointing at it
#        start_program LOG ADDRESS [OPTION...]
#                                       runs `precivox --listen ADDRESS OPTION...` from /, in
#                                       the store's locale, its standard error in LOG, and
#                                       returns once it listens on ADDRESS; sets PROGRAM_PID.
#                                       Its state folder (the history) is STATE_DIRECTORY
#                                       when set, else the folder "state" beside LOG.
#                                       NAME=VALUE before the call adds to its environment;
#                                       the array PROGRAM_LAUNCHER, when set, is a command
#                                       it is started through, e.g. (prlimit --nofile=1024)
#        stop_program                   SIGTERM, then exit status 0 and an orderly stop
#        end_program                    SIGTERM, SIGKILL after 5 s, nothing checked: for
#                                       clean-ups
#        clean_up_program               end_program, and the sample store's database dropped
. "$(dirname "${BASH_SOURCE[0]}")/sample-store.sh"

PROGRAM_BIN=
PROGRAM_PID=
PROGRAM_LOG=
program_database=
program_password=
program_start_seconds=20
program_stop_seconds=30

install_program() {
    local build=$1 folder=$2
    cmake --install "$build" --prefix "$folder" >/dev/null
    PROGRAM_BIN=$folder/bin
}

give_program_sample_store() {
    program_password=$1
    program_database=$2
    load_sample_store "$program_password" "$program_database"
    write_settings "$PROGRAM_BIN" "$program_password" "$program_database" "${3:-1}"
}

start_program() {
    local log=$1 address=$2 started=$SECONDS status=0
    shift 2
    PROGRAM_LOG=$log
    : >"$log"
    (cd / && LANG=pt_BR.UTF-8 STATE_DIRECTORY=${STATE_DIRECTORY:-$(dirname "$log")/state} \
        exec ${PROGRAM_LAUNCHER[@]+"${PROGRAM_LAUNCHER[@]}"} \
        "$PROGRAM_BIN/precivox" --listen "$address" "$@") 2>"$log" &
    PROGRAM_PID=$!
    until grep -q "terminal server: listening on ${address//./[.]}\$" "$log"; do
        if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
            wait "$PROGRAM_PID" || status=$?
            PROGRAM_PID=
            program_failed "precivox is not listening on $address: it ended," \
                "exit status $status"
        fi
        # The window stays open when it cannot listen.
        if grep -qF "cannot listen on $address" "$log" ||
            [ $((SECONDS - started)) -ge "$program_start_seconds" ]; then
            end_program
            program_failed "precivox is not listening on $address after" \
                "$((SECONDS - started)) s; ended it"
        fi
        sleep 0.1
    done
}

stop_program() {
    local status=0 running=1
    kill -TERM "$PROGRAM_PID" 2>/dev/null || running=0
    if [ "$running" -eq 1 ] && ! program_ends_within "$program_stop_seconds"; then
        end_program
        program_failed "precivox did not end within $program_stop_seconds s of SIGTERM"
    fi
    wait "$PROGRAM_PID" || status=$?
    PROGRAM_PID=
    [ "$running" -eq 1 ] ||
        program_failed "precivox had ended before SIGTERM, with exit status $status"
    [ "$status" -eq 0 ] || program_failed "precivox ended with exit status $status after SIGTERM"
    grep -q " stopped\$" "$PROGRAM_LOG" || program_failed "precivox ended without an orderly stop"
}

end_program() {
    [ -n "$PROGRAM_PID" ] || return 0
    kill -TERM "$PROGRAM_PID" 2>/dev/null || true
    program_ends_within 5 || kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
    PROGRAM_PID=
}

clean_up_program() {
    end_program
    [ -z "$program_database" ] ||
        sql_as_root "$program_password" -e "DROP DATABASE IF EXISTS $program_database" \
            2>/dev/null || true
}

# A background job is reaped by the shell as it ends: kill -0 fails from then on.
program_ends_within() {
    local seconds=$1 i
    for ((i = 0; i < seconds * 10; i++)); do
        kill -0 "$PROGRAM_PID" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

program_failed() {
    echo "$(basename "$0"): FAILED: $*" >&2
    echo "--- the end of precivox's log ($PROGRAM_LOG):" >&2
    tail -n 40 "$PROGRAM_LOG" >&2
    exit 1
}
