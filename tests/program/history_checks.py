"""The history against the installed program, its state folder in WORK: the file made
there; the unknown barcodes and their counts, with their terminals, after a restart; a scan
answered 1.6 s before a kill -9 kept; scans per hour and per terminal, with the time
connected; every scan as CSV, oldest first, formulas quoted; malformed dates refused by
name; the rows written in the metrics. Then Dias=0, which keeps no file, and a state folder
with a file in its place: one log line naming it, and scans answered. Run by history.sh
inside the test namespace.

usage: history_checks.py BIN WORK"""
import csv
import io
import json
import os
import sys
import time

from installed import WEB_PORT, Http, Program, Terminal, wait_until

BIN, WORK = sys.argv[1:3]
PLAIN, UNKNOWN, FORMULA = "7891317202644", "7895555123457", "=1+2"
STATE = os.path.join(WORK, "state")
HISTORY = os.path.join(STATE, "history.sqlite3")
SETTINGS = os.path.join(BIN, "sistema_yor.ini")
program = Program(BIN, WORK)
http = Http()


def expect(what, got, wanted):
    if got != wanted:
        program.fail(f"{what}: got {got!r}, expected {wanted!r}")


def start(environment=None):
    program.start(["--web", f"127.0.0.1:{WEB_PORT}", "--answer-immediately"], environment)
    program.wait_for_web()


def get(path):
    status, headers, body = http.request("GET", path)
    return status, headers, body


def api(path):
    status, _, body = get(path)
    return status, json.loads(body)


def rows_written():
    for line in get("/metrics")[2].decode().splitlines():
        if line.startswith("precivox_history_rows_written_total "):
            return float(line.split()[1])
    program.fail("no precivox_history_rows_written_total in /metrics")


def unknown():
    return [(u["barcode"], u["count"], sorted(u["terminals"]))
            for u in api("/api/unknown-barcodes")[1]]


# --- a first run: two terminals scan, one leaves
start()
wait_until("the history file in the state folder", 5, lambda: os.path.exists(HISTORY), program)
one = Terminal(1, program, "127.0.0.2")
connected = time.monotonic()
two = Terminal(2, program, "127.0.0.3")
one.scan(PLAIN, "PRICE")
one.scan(UNKNOWN, "NOTFOUND")
two.scan(UNKNOWN, "NOTFOUND")
one.scan(FORMULA, "NOTFOUND")
two.close()
# Two registrations, four scans, a departure: the rows written, as the metrics count them.
wait_until("the rows written", 5, lambda: rows_written() >= 7, program)
program.stop()
one_stayed = time.monotonic() - connected
one.close()

# --- after a restart: what they did is still there
start()
expect("the unknown barcodes after a restart", unknown(),
       [(UNKNOWN, 2, [1, 2]), (FORMULA, 1, [1])])
expect("the unknown barcodes of the last day", api("/api/unknown-barcodes?days=1")[1],
       api("/api/unknown-barcodes")[1])
status, hours = api("/api/history/hourly")
expect("scans per hour", {k: sum(h[k] for h in hours) for k in ("price", "notfound", "error",
                                                                 "dropped")},
       {"price": 1, "notfound": 3, "error": 0, "dropped": 0})
terminals = {t["number"]: t for t in api("/api/history/terminals")[1]}
expect("per terminal", {n: (t["address"], t["scans"], t["notfound"]) for n, t in terminals.items()},
       {1: ("127.0.0.2", 3, 2), 2: ("127.0.0.3", 1, 1)})
if abs(terminals[1]["connected_seconds"] - one_stayed) > 2:
    program.fail(f"terminal 1 connected {terminals[1]['connected_seconds']} s, "
                 f"it stayed {one_stayed:.1f} s")

# --- a scan answered 1.6 s before the program is killed is kept
three = Terminal(3, program, "127.0.0.4")
three.scan(PLAIN, "PRICE")
time.sleep(1.6)
program.process.kill()
program.process.wait()
three.close()
start()

# --- every scan as CSV, oldest first
status, headers, body = get("/api/history/scans.csv")
rows = list(csv.reader(io.StringIO(body.decode())))
expect("the CSV", (status, headers.get("Content-Type"), rows[0]),
       (200, "text/csv; charset=utf-8",
        ["at", "terminal", "address", "barcode", "answer", "description", "price", "path",
         "wait_ms", "service_ms", "cut"]))
if not headers.get("Content-Disposition", "").startswith("attachment;"):
    program.fail(f"the CSV is no download: {headers}")
expect("the scans, oldest first", [(r[1], r[2], r[3], r[4], r[6]) for r in rows[1:]],
       [("1", "127.0.0.2", PLAIN, "PRICE", "22,50"), ("1", "127.0.0.2", UNKNOWN, "NOTFOUND", ""),
        ("2", "127.0.0.3", UNKNOWN, "NOTFOUND", ""), ("1", "127.0.0.2", "'" + FORMULA, "NOTFOUND", ""),
        ("3", "127.0.0.4", PLAIN, "PRICE", "22,50")])
expect("times in order", [r[0] for r in rows[1:]], sorted(r[0] for r in rows[1:]))
if f'"\'{FORMULA}"'.encode() not in body:
    program.fail("the formula is not quoted as in the unknown barcodes' CSV")

# --- requests refused by name, and days beyond what is kept
for query, name in (("from=2026-13-01", "from"), ("to=yesterday", "to"),
                    ("from=2026-03-10&to=2026-03-09", "from")):
    for path in ("/api/history/hourly", "/api/history/terminals", "/api/history/scans.csv"):
        status, _, body = get(f"{path}?{query}")
        if status != 400 or not json.loads(body)["error"].startswith(name + ":"):
            program.fail(f"{path}?{query}: {status} {body}")
for query in ("days=0", "days=x"):
    status, error = api(f"/api/unknown-barcodes?{query}")
    if status != 400 or not error["error"].startswith("days:"):
        program.fail(f"unknown barcodes with {query}: {status} {error}")
expect("days long before the history", api("/api/history/hourly?from=2001-01-01&to=2001-01-31"),
       (200, []))
expect("more days than are kept", api("/api/unknown-barcodes?days=9999"),
       api("/api/unknown-barcodes"))
expect("history kept, as the status says", api("/api/status")[1]["history_days"], 90)
program.stop()

# --- Dias=0: no history, no file; the unknown barcodes since start
with open(SETTINGS, encoding="latin-1") as file:
    settings = file.read()
with open(SETTINGS, "a", encoding="latin-1") as file:
    file.write("\n[Historico]\nDias=0\n")
off = os.path.join(WORK, "state-off")
start({"STATE_DIRECTORY": off})
four = Terminal(4, program, "127.0.0.5")
four.scan(UNKNOWN, "NOTFOUND")
expect("the unknown barcodes since start", unknown(), [(UNKNOWN, 1, [4])])
status, error = api("/api/history/hourly")
expect("the history's routes without one", (status, error["error"]),
       (404, "no history is kept ([Historico] Dias=0)"))
expect("no history, as the status says", api("/api/status")[1]["history_days"], 0)
four.close()
program.stop()
if os.path.exists(off):
    program.fail(f"Dias=0 made {os.listdir(off)} in its state folder")
with open(SETTINGS, "w", encoding="latin-1") as file:
    file.write(settings)

# --- a file where the state folder should be: one line naming it, the scans answered
blocked = os.path.join(WORK, "not-a-folder")
with open(blocked, "w") as file:
    file.write("a file\n")
start({"STATE_DIRECTORY": blocked})
five = Terminal(5, program, "127.0.0.6")
expect("a scan without a state folder", five.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")
five.close()
program.stop()
naming = [line for line in program.log().splitlines() if blocked in line]
if len(naming) != 1:
    program.fail(f"lines naming the state folder: {naming}")
print("history: kept across a restart and a kill, per hour and terminal, CSV, bad dates, "
      "Dias=0, no state folder")
