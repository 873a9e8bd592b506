"""The installed program as systemd and a monitor meet it: notifications on a datagram
socket passed as NOTIFY_SOCKET, the journal's priorities, /livez, /readyz through a
database outage, /metrics read by the Prometheus client's own parser, and the web listener
refused off loopback without a password. Run by service.sh inside the test namespace.

usage: service_checks.py BIN WORK DATABASE_FOLDER SOURCE_FOLDER"""
import atexit
import os
import re
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

BIN, WORK, DATABASE, SOURCE = sys.argv[1:5]
TERMINAL_PORT, WEB_PORT = 17531, 17581
PLAIN_PRICE, UNKNOWN = "7891317202644", "7895555123457"
LOG = os.path.join(WORK, "precivox.log")


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    with open(LOG, encoding="utf-8", errors="replace") as log:
        print("--- precivox log:\n" + log.read(), file=sys.stderr)
    sys.exit(1)


def wait_until(what, seconds, check):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    fail(f"{what}: not within {seconds} s")


def get(path):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{WEB_PORT}{path}", timeout=5) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def metrics():
    status, text = get("/metrics")
    if status != 200:
        fail(f"/metrics answered {status}")
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return samples


def metric(name, **labels):
    return metrics().get((name, tuple(sorted(labels.items()))))


def expect_metric(name, value, seconds=3, **labels):
    wait_until(f"{name}{labels or ''} == {value} (last {metric(name, **labels)})", seconds,
               lambda: metric(name, **labels) == value)


def log_text():
    with open(LOG, encoding="utf-8", errors="replace") as log:
        return log.read()


running = []


@atexit.register
def kill_running():
    for program in running:
        if program.poll() is None:
            program.kill()


def start(arguments, environment):
    log = open(LOG, "wb")
    stat = os.fstat(log.fileno())
    env = dict(os.environ, LANG="pt_BR.UTF-8", **environment)
    if environment.get("JOURNAL_STREAM") == "":
        env["JOURNAL_STREAM"] = f"{stat.st_dev}:{stat.st_ino}"
    program = subprocess.Popen([os.path.join(BIN, "precivox"), "--headless",
                                "--listen", f"127.0.0.1:{TERMINAL_PORT}", *arguments],
                               stdout=subprocess.DEVNULL, stderr=log, env=env, cwd="/")
    running.append(program)
    return program


def stop(program):
    program.send_signal(signal.SIGTERM)
    if program.wait(timeout=30) != 0:
        fail(f"exit status {program.returncode} after SIGTERM")


class Terminal:
    def __init__(self, number):
        self.socket = socket.create_connection(("127.0.0.1", TERMINAL_PORT), timeout=10)
        self.reader = self.socket.makefile("rb")
        self.socket.sendall(f"HELLO {number}\n".encode())
        self.expect(f"WELCOME {number}")

    def expect(self, start):
        while True:
            line = self.reader.readline().decode("latin-1").rstrip("\n")
            if not line:
                fail(f"the connection closed while waiting for {start!r}")
            if line != "ALIVE":
                if not line.startswith(start):
                    fail(f"expected {start!r}, got {line!r}")
                return line

    def scan(self, barcode, answer):
        self.socket.sendall(f"SCAN {barcode}\n".encode())
        return self.expect(answer)

    def close(self):
        self.reader.close()
        self.socket.close()


def listens(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def database_server(action):
    """Stops the test's own database server as a crash would, or starts it again."""
    if action == "kill":
        with open(os.path.join(DATABASE, "mysqld.pid")) as pid:
            os.kill(int(pid.read()), signal.SIGKILL)
        return
    subprocess.run(["bash", "-c", '. "$0/scripts/lib/private-mariadb.sh"; '
                    'launch_private_mariadbd "$1"; wait_for_private_mariadbd "$1"',
                    SOURCE, DATABASE], check=True, stdout=subprocess.DEVNULL)


# --- as systemd starts it: notifications, the journal, health and figures
notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
notify_path = os.path.join(WORK, "notify.sock")
notify.bind(notify_path)
program = start(["--web", f"127.0.0.1:{WEB_PORT}"],
                {"NOTIFY_SOCKET": notify_path, "WATCHDOG_USEC": "2000000", "JOURNAL_STREAM": ""})

messages = []


def notified(what, seconds, check):
    """Receives notifications until one satisfies `check`."""
    deadline = time.monotonic() + seconds
    while not any(check(m) for m in messages):
        left = deadline - time.monotonic()
        if left <= 0:
            fail(f"no {what} within {seconds} s; received {messages}")
        notify.settimeout(left)
        try:
            messages.extend(notify.recv(4096).decode().split("\n"))
        except socket.timeout:
            pass


notified("READY=1", 10, lambda m: m == "READY=1")
if not listens(TERMINAL_PORT):
    fail("READY=1 came before the terminal listener answered")
notified("WATCHDOG=1", 3, lambda m: m == "WATCHDOG=1")
notified("STATUS= line", 3, lambda m: m.startswith("STATUS=0 terminals connected, database "))

status, body = get("/livez")
if (status, body) != (200, "ok\n"):
    fail(f"/livez answered {status} {body!r}")
wait_until("/readyz 200", 5, lambda: get("/readyz")[0] == 200)

expect_metric("precivox_terminals_connected", 0)
with open(os.path.join(SOURCE, "CMakeLists.txt")) as project:
    version = re.search(r"project\(Precivox VERSION ([0-9.]+)", project.read()).group(1)
expect_metric("precivox_build_info", 1, version=version)
terminal = Terminal(5)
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
         lambda m: m == "STATUS=1 terminals connected, database up, 3 scans answered")
terminal.close()
expect_metric("precivox_terminals_connected", 0)
expect_metric("precivox_terminal_disconnects_total", 1)
lines = log_text().splitlines()
if not any(l.startswith("<4>precivox terminal server: terminal 5 (127.0.0.1) disconnected after ")
           for l in lines):
    fail("no warning line for the terminal that disconnected")
if not any(l.startswith("<6>scan: terminal 5, ") for l in lines):
    fail("scan lines are not information towards the journal")
if any(not l.startswith(("<3>", "<4>", "<6>")) for l in lines):
    fail("a line without its priority towards the journal")

# A database that goes away: not ready within 5 s, ready again within 5 s of its return.
database_server("kill")
killed = time.monotonic()
wait_until("/readyz 503 after the database was killed", 5.5, lambda: get("/readyz")[0] == 503)
status, body = get("/readyz")
if "database" not in body:
    fail(f"/readyz does not say what is not ready: {body!r}")
expect_metric("precivox_database_up", 0)
database_server("start")
wait_until("/readyz 200 after the database came back", 5.5, lambda: get("/readyz")[0] == 200)
terminal = Terminal(6)
terminal.scan(PLAIN_PRICE, "PRICE ARROZ TIPO 1 5KG")
terminal.close()

stop(program)
notified("STOPPING=1 after SIGTERM", 1, lambda m: m == "STOPPING=1")

# --- off loopback without a password: no listener, one line, the terminals served
program = start(["--web", f"0.0.0.0:{WEB_PORT}"], {})
wait_until("the terminal listener", 10, lambda: listens(TERMINAL_PORT))
Terminal(7).close()
if listens(WEB_PORT):
    fail("a web listener off loopback without a password")
if (f"web console not started: a password is required to listen on 0.0.0.0:{WEB_PORT}"
        not in log_text()):
    fail("no line saying why the web listener was not started")
if any(l.startswith("<") for l in log_text().splitlines()):
    fail("priorities written to a standard error that is not the journal")
stop(program)
print("service: notifications, priorities, health, readiness through an outage, figures, "
      "no listener off loopback without a password")
