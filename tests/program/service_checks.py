"""The installed program as systemd and a monitor meet it: notifications on a datagram
socket passed as NOTIFY_SOCKET, the journal's priorities, /livez, /readyz through a
database outage, /metrics read by the Prometheus client's own parser, and the web listener
refused off loopback without a password. Run by service.sh inside the test namespace.

usage: service_checks.py BIN WORK DATABASE_FOLDER SOURCE_FOLDER"""
import os
import re
import signal
import socket
import subprocess
import sys
import time

from prometheus_client.parser import text_string_to_metric_families

from installed import TERMINAL_PORT, WEB_PORT, Http, Program, Terminal, listens, wait_until

BIN, WORK, DATABASE, SOURCE = sys.argv[1:5]
PLAIN_PRICE, UNKNOWN = "7891317202644", "7895555123457"
program = Program(BIN, WORK)
http = Http()


def get(path):
    status, _, body = http.request("GET", path)
    return status, body.decode()


def metrics():
    status, text = get("/metrics")
    if status != 200:
        program.fail(f"/metrics answered {status}")
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return samples


def metric(name, **labels):
    return metrics().get((name, tuple(sorted(labels.items()))))


def expect_metric(name, value, seconds=3, **labels):
    wait_until(f"{name}{labels or ''} == {value} (last {metric(name, **labels)})", seconds,
               lambda: metric(name, **labels) == value, program)


def database_server(action):
    """Stops the test's own database server as a crash would, or starts it again."""
    if action == "kill":
        with open(os.path.join(DATABASE, "mysqld.pid")) as pid:
            os.kill(int(pid.read()), signal.SIGKILL)
        return
    subprocess.run(["bash", "-c", '. "$0/scripts/lib/private-mariadb.sh"; '
                    'launch_private_mariadbd "$1"; wait_for_private_mariadbd "$1"',
                    SOURCE, DATABASE], check=True, stdout=subprocess.DEVNULL)


notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
notify_path = os.path.join(WORK, "notify.sock")
notify.bind(notify_path)
messages = []


def notified(what, seconds, check):
    """Receives notifications until one satisfies `check`."""
    deadline = time.monotonic() + seconds
    while not any(check(m) for m in messages):
        left = deadline - time.monotonic()
        if left <= 0:
            program.fail(f"no {what} within {seconds} s; received {messages}")
        notify.settimeout(left)
        try:
            messages.extend(notify.recv(4096).decode().split("\n"))
        except socket.timeout:
            pass


# --- as systemd starts it: notifications, the journal, health and figures
program.start(["--web", f"127.0.0.1:{WEB_PORT}"],
              {"NOTIFY_SOCKET": notify_path, "WATCHDOG_USEC": "2000000", "JOURNAL_STREAM": ""},
              wait=False)
notified("READY=1", 10, lambda m: m == "READY=1")
if not listens(TERMINAL_PORT):
    program.fail("READY=1 came before the terminal listener answered")
notified("WATCHDOG=1", 3, lambda m: m == "WATCHDOG=1")
notified("STATUS= line", 3, lambda m: m.startswith("STATUS=0 terminals connected, database "))

if get("/livez") != (200, "ok\n"):
    program.fail(f"/livez answered {get('/livez')}")
wait_until("/readyz 200", 5, lambda: get("/readyz")[0] == 200, program)

expect_metric("precivox_terminals_connected", 0)
with open(os.path.join(SOURCE, "CMakeLists.txt")) as project:
    version = re.search(r"project\(Precivox VERSION ([0-9.]+)", project.read()).group(1)
expect_metric("precivox_build_info", 1, version=version)
terminal = Terminal(5, program)
expect_metric("precivox_terminals_connected", 1)
expect_metric("precivox_terminal_connections_total", 1)
terminal.scan(PLAIN_PRICE, "PRICE ARROZ TIPO 1 5KG")
terminal.scan(UNKNOWN, "NOTFOUND")
terminal.scan(UNKNOWN, "NOTFOUND")
expect_metric("precivox_scans_total", 1, result="price")
expect_metric("precivox_scans_total", 2, result="notfound")
expect_metric("precivox_scans_total", 0, result="error")
expect_metric("precivox_scan_wait_seconds_count", 3)
expect_metric("precivox_scan_service_seconds_count", 3)
expect_metric("precivox_unknown_barcodes", 1)
expect_metric("precivox_database_up", 1)
notified("STATUS= with the terminal and its scans", 3,
         lambda m: m == "STATUS=1 terminals connected, database up, 3 scans answered as they arrive")
terminal.close()
expect_metric("precivox_terminals_connected", 0)
expect_metric("precivox_terminal_disconnects_total", 1)
wait_until("a warning line for the terminal that disconnected", 5, lambda: any(
    l.startswith("<4>precivox terminal server: terminal 5 (127.0.0.1) disconnected after ")
    for l in program.log().splitlines()), program)
lines = program.log().splitlines()
if not any(l.startswith("<6>scan: terminal 5, ") for l in lines):
    program.fail("scan lines are not information towards the journal")
if any(not l.startswith(("<3>", "<4>", "<6>")) for l in lines):
    program.fail("a line without its priority towards the journal")

# A database that goes away: not ready within 5 s, ready again within 5 s of its return.
database_server("kill")
killed = time.monotonic()
wait_until("/readyz 503 after the database was killed", 5.5, lambda: get("/readyz")[0] == 503,
           program)
not_ready_after = time.monotonic() - killed
if "database" not in get("/readyz")[1]:
    program.fail(f"/readyz does not say what is not ready: {get('/readyz')}")
expect_metric("precivox_database_up", 0)
# With no scan, the log says it; a scan that meets the outage counts as a failed statement.
database = "database store on 127.0.0.6: "
wait_until("a warning that the database stopped answering", 5, lambda: any(
    l.startswith(f"<4>{database}stopped answering (") for l in program.log().splitlines()),
    program)
expect_metric("precivox_database_errors_total", 0)
terminal = Terminal(8, program)
terminal.send(f"SCAN {PLAIN_PRICE}")
expect_metric("precivox_scans_total", 1, result="error")
errors = metric("precivox_database_errors_total")
if not errors:
    program.fail(f"a scan failed on the database, and precivox_database_errors_total is {errors}")
terminal.close()
database_server("start")
back = time.monotonic()
wait_until("/readyz 200 after the database came back", 5.5, lambda: get("/readyz")[0] == 200,
           program)
ready_after = time.monotonic() - back
terminal = Terminal(6, program)
terminal.scan(PLAIN_PRICE, "PRICE ARROZ TIPO 1 5KG")
terminal.close()
wait_until("a line that the database answers again", 3,
           lambda: f"<6>{database}answering again" in program.log(), program)
for change in ("connected", "stopped answering (", "answering again"):
    said = sum(l[3:].startswith(database + change) for l in program.log().splitlines())
    if said != 1:
        program.fail(f"{said} lines '{database}{change}', one expected")

program.stop()
notified("STOPPING=1 after SIGTERM", 1, lambda m: m == "STOPPING=1")

# --- off loopback without a password: no listener, one line, the terminals served
program.start(["--web", f"0.0.0.0:{WEB_PORT}"])
Terminal(7, program).close()
refusal = f"web console not started: a password is required to listen on 0.0.0.0:{WEB_PORT}"
wait_until("a line saying why the web listener was not started", 10,
           lambda: refusal in program.log(), program)
if listens(WEB_PORT):
    program.fail("a web listener off loopback without a password")
if any(l.startswith("<") for l in program.log().splitlines()):
    program.fail("priorities written to a standard error that is not the journal")
program.stop()
print("service: notifications, priorities, health, figures, the database's outage in the log "
      f"and {errors:.0f} failed statement(s) for a scan in it, no listener off loopback without a "
      f"password; not ready {not_ready_after:.1f} s after the database was killed, ready "
      f"{ready_after:.1f} s after it answered again")
