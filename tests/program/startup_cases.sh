#!/usr/bin/env bash
# The installed program's start-up as a service manager and an operator meet it: exit
# status, log lines, and the window's start-up box, under which terminals are served.
# Run by ctest inside the test namespace; the window cases on a virtual X display.
set -euo pipefail
build=$1
source_dir=$2
. "$(dirname "$0")/installed_program.sh"
chmod 755 "$work" # one case runs the program as nobody
settings=$bin/sistema_yor.ini
cp "$settings" "$work/good.ini"
helpers=()
pid= # the window's
end_helpers() {
    local p
    for p in $pid "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap 'end_helpers; cleanup' EXIT

# run_headless SECONDS COMMAND-PREFIX... -- ARGS...: the headless program for at most
# SECONDS (then SIGTERM, which timeout reports as 124); sets $status.
run_headless() {
    local seconds=$1
    shift
    local prefix=()
    while [ "$1" != -- ]; do prefix+=("$1"); shift; done
    shift
    status=0
    timeout -s TERM "$seconds" "${prefix[@]}" "$bin/precivox" --headless "$@" \
        2>"$work/precivox.log" || status=$?
}
expect_status() {
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1"
}
expect_log() {
    grep -qF -- "$1" "$work/precivox.log" || fail "$2: no log line '$1'"
}
with_settings() {
    rm -rf "$settings"
    printf '%b' "$1" >"$settings"
}
good_settings() {
    rm -rf "$settings"
    cp "$work/good.ini" "$settings"
}

# A listening socket on 127.0.0.1:PORT held by a helper process.
hold_port() {
    /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(600)' "$1" &
    helpers+=($!)
    for _ in $(seq 50); do
        /usr/bin/python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])))' \
            "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "could not hold port $1"
}

# --- headless: what reaches the log and the exit status
good_settings
run_headless 3 -- --listen 127.0.0.1:17520
expect_status 124 "good settings"
expect_log "settings file found: database $db on 127.0.0.1, branch 1" "good settings"
expect_log "database $db on 127.0.0.1: connected" "good settings"
if grep -q "warning\|box" "$work/precivox.log"; then fail "good settings: a warning or a box"; fi

rm -f "$settings"
run_headless 2 -- --listen 127.0.0.1:17520
expect_status 124 "missing settings"
expect_log "settings file not found, using the defaults (database host 192.168.0.3)" "missing"

good_settings
chmod 600 "$settings"
run_headless 5 setpriv --reuid=nobody --regid=nogroup --clear-groups -- --listen 127.0.0.1:17520
expect_status 1 "unreadable settings"
expect_log "settings file $settings cannot be read: Permission denied" "unreadable settings"

rm -f "$settings"
mkdir "$settings"
run_headless 5 -- --listen 127.0.0.1:17520
expect_status 1 "a folder in place of the settings file"
expect_log "settings file $settings cannot be read: Is a directory" "a folder in its place"

# Without /proc the program's folder, and so the settings file, cannot be found: reported
# as start-up errors, never the defaults in silence, and the terminals still served.
# AddressSanitizer reads the stack's bounds from /proc: without it, every exception leaves
# the stack poisoned and the sanitizer reports its own false overflows.
if grep -q '^PRECIVOX_SANITIZE:.*address' "$build/CMakeCache.txt"; then
    echo "no program folder: not run under AddressSanitizer, which needs /proc itself"
else
    good_settings
    run_headless 3 unshare -m sh -c 'mount -t tmpfs none /proc && exec "$0" "$@"' -- \
        --listen 127.0.0.1:17520
    expect_status 124 "no program folder"
    expect_log "settings file unknown (The program's folder cannot be found: No such file or directory)" \
        "no program folder"
    expect_log "error box [Precivox]: The program's folder cannot be found" "no program folder"
    expect_log "listening on 127.0.0.1:17520" "no program folder"
fi

with_settings "[ip]\nlocal=127.0.0.1\nsenha=S3cr3t-in-clear\n"
run_headless 3 -- --listen 127.0.0.1:17520
expect_status 124 "clear-text senha"
expect_log 'error box [Precivox]: The database password (key "senha" of section "ip") is not an enciphered value: write there what precivox --encipher-password prints.' "clear-text senha"
[ "$(grep -c "error box" "$work/precivox.log")" -eq 1 ] || fail "clear-text senha: not one box"
if grep -q "S3cr3t" "$work/precivox.log"; then fail "clear-text senha: the password was echoed"; fi

good_settings
for value in 0.0.0.0:75100 localhost:7510 127.0.0.1; do
    run_headless 5 -- --listen "$value"
    expect_status 2 "--listen $value"
    expect_log "precivox: --listen value \"$value\" is not ADDRESS:PORT (an IPv4 address and a port from 1 to 65535)" "--listen $value"
done
run_headless 5 env PRECIVOX_TERMINAL_LISTEN= --
expect_status 2 "empty PRECIVOX_TERMINAL_LISTEN"
expect_log 'PRECIVOX_TERMINAL_LISTEN value "" is not ADDRESS:PORT' "empty PRECIVOX_TERMINAL_LISTEN"

hold_port 17521
run_headless 5 -- --listen 127.0.0.1:17521
expect_status 1 "port taken"
expect_log "precivox terminal server: cannot listen on 127.0.0.1:17521: Address already in use" "port taken"

with_settings "$(sed 's/^CodLogica=.*/CodLogica=5/' "$work/good.ini")\n"
run_headless 3 -- --listen 127.0.0.1:17520
expect_status 124 "unknown branch"
expect_log "warning: branch 5 (CodLogica) has no default discount table: every product is priced without discount rules" "unknown branch"

# The window over SSH, where there is no display: the way out named, not Qt's abort.
good_settings
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout -s TERM 10 "$bin/precivox" \
    --listen 127.0.0.1:17520 2>"$work/precivox.log" || status=$?
expect_status 1 "window without a display"
expect_log "no display to open the window on" "window without a display"
expect_log "run precivox --headless" "window without a display"

# A settings file without senha: the default's use is said at start.
with_settings "$(sed '/^senha=/d' "$work/good.ini")\n"
run_headless 3 -- --listen 127.0.0.1:17520
expect_status 124 "no senha"
expect_log 'warning: the settings file has no database password (key "senha" of section "ip"): the built-in default is in use' "no senha"

# --- the window: boxes of start-up, the terminals served meanwhile
# Xvfb picks a free display: the display's lock and socket files in /tmp are shared with
# every namespace, so a fixed number would meet another run's display. Without -noreset it
# resets when its last client leaves, and a window started meanwhile finds no display.
export QT_QPA_PLATFORM=xcb
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$work/display" 2>/dev/null &
helpers+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no virtual X display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

start_window() {
    (cd / && LANG=pt_BR.UTF-8 exec "$bin/precivox" --listen "127.0.0.1:$1") 2>"$work/precivox.log" &
    pid=$!
}
# The start-up box: a window captioned "Precivox" (the main window's caption has the
# version after it).
box_open() {
    xdotool search --name '^Precivox$' >/dev/null 2>&1
}
wait_for_box() {
    for _ in $(seq 100); do box_open && return 0; sleep 0.1; done
    fail "$1: no start-up box"
}

# A port that cannot be listened on is a box; the window goes on.
good_settings
start_window 17521
wait_for_box "window, port taken"
expect_log "cannot listen on 127.0.0.1:17521: Address already in use" "window, port taken"
kill -0 "$pid" || fail "window, port taken: the program ended"
kill -TERM "$pid"
wait "$pid" || true
pid=

# After a power cut: the database (here 127.0.0.5, where nothing listens yet) is not up,
# the start-up box waits for someone to answer it, and the terminals are served anyway.
with_settings "$(sed 's/^local=.*/local=127.0.0.5/' "$work/good.ini")\n"
start_window 17522
wait_for_box "window, database down"
exec 3<>/dev/tcp/127.0.0.1/17522
printf 'HELLO 9\n' >&3
read -r -t 5 line <&3 || fail "window, database down: no answer to HELLO"
[ "$line" = "WELCOME 9" ] || fail "window, database down: '$line' to HELLO"
printf 'SCAN 7891317202644\n' >&3
sleep 2 # a tick or two: the scan fails while the database is away
# The database comes back: 127.0.0.5:3306 now leads to the test server.
/usr/bin/python3 - 127.0.0.5 3306 127.0.0.1 3306 <<'PY' &
import socket, sys, threading
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((sys.argv[1], int(sys.argv[2])))
listener.listen()
def pipe(source, target):
    try:
        while data := source.recv(65536):
            target.sendall(data)
    except OSError:
        pass
    finally:
        target.close()
while True:
    client, _ = listener.accept()
    server = socket.create_connection((sys.argv[3], int(sys.argv[4])), source_address=("127.0.0.1", 0))
    threading.Thread(target=pipe, args=(client, server), daemon=True).start()
    threading.Thread(target=pipe, args=(server, client), daemon=True).start()
PY
helpers+=($!)
for _ in $(seq 50); do
    /usr/bin/python3 -c 'import socket; socket.create_connection(("127.0.0.5", 3306))' 2>/dev/null &&
        break
    sleep 0.1
done
# The scan sent while the database was down got no answer; the next one is priced.
printf 'SCAN 7891317202644\n' >&3
answer=
deadline=$((SECONDS + 15))
while [ "$SECONDS" -lt "$deadline" ] && read -r -t 15 line <&3; do
    [ "$line" = ALIVE ] && continue
    answer=$line
    break
done
exec 3>&-
[ "$answer" = "PRICE ARROZ TIPO 1 5KG	22,50" ] || fail "window, database back: answer '$answer'"
box_open || fail "window, database back: the start-up box is gone"
kill -TERM "$pid"
wait "$pid" || true
pid=
echo "start-up: settings found, missing, unreadable, a folder, no program folder, clear-text senha, bad listen values," \
    "port taken (headless and window), unknown branch, no display, no senha, terminals served under the start-up box"
