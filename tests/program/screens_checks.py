"""Screens against the installed program: a screen's WebSocket is a terminal in every respect
(welcome, keep-alive, every answer of the sample store equal to the terminal port's, its
configuration both ways with accents, the console's list, ownership of a number over both
transports), what no line can be is refused or closed, prices asked by address as a page or
JSON, counted as scans, bounded while they wait, 503 while the database cannot answer; the
listener's allow-list, its 404s, off by default, a port taken. Run by screens.sh inside the
test namespace.

usage: screens_checks.py BIN WORK CASES DATABASE"""
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time
from urllib.parse import quote

import websocket

from installed import TERMINAL_PORT, WEB_PORT, Http, Program, Terminal, listens, wait_until

BIN, WORK, CASES, DATABASE = sys.argv[1:5]
SCREENS_PORT = 17591
PLAIN, UNKNOWN = "7891317202644", "7895555123457"
JSON = {"Accept": "application/json"}
program = Program(BIN, WORK)


def expect(what, got, wanted):
    if got != wanted:
        program.fail(f"{what}: got {got!r}, expected {wanted!r}")


class Screen:
    """A screen's WebSocket from `source`, another loopback address playing another host."""

    def __init__(self, number=None, source="127.0.0.1", origin=None):
        connection = socket.create_connection(("127.0.0.1", SCREENS_PORT), timeout=10,
                                              source_address=(source, 0))
        self.ws = websocket.create_connection(
            f"ws://127.0.0.1:{SCREENS_PORT}/socket", socket=connection, timeout=10,
            origin=origin or f"http://127.0.0.1:{SCREENS_PORT}")
        if number is not None:
            self.send(f"HELLO {number}")
            expect(f"screen {number}'s welcome", self.next(), f"WELCOME {number}")

    def send(self, text):
        self.ws.send(text)

    def next(self, keep_alive=False):
        """The next message, ALIVE skipped unless asked for; "CLOSED <code>" when the server
        closes the socket, "CLOSED" when it cuts the connection."""
        while True:
            try:
                opcode, data = self.ws.recv_data()
            except websocket.WebSocketConnectionClosedException:
                return "CLOSED"
            if opcode == websocket.ABNF.OPCODE_CLOSE:
                return f"CLOSED {int.from_bytes(data[:2], 'big')}"
            text = data.decode("utf-8")
            if keep_alive or text != "ALIVE":
                return text


def raw_terminal(number, source):
    """A terminal over TCP whose first line is read whatever it is."""
    connection = socket.create_connection(("127.0.0.1", TERMINAL_PORT), timeout=10,
                                          source_address=(source, 0))
    connection.sendall(f"HELLO {number}\n".encode())
    return connection, connection.makefile("rb").readline().decode("latin-1").rstrip("\n")


def closed_by_server(terminal):
    while True:
        line = terminal.reader.readline()
        if line != b"ALIVE\n":
            return line == b""


def unknown_entry(barcode):
    entries = console_api("GET", "/api/unknown-barcodes")[1]
    return next(((u["count"], u["terminals"]) for u in entries if u["barcode"] == barcode),
                (0, []))


def screens_get(path, headers=None, source="127.0.0.1"):
    connection = http.client.HTTPConnection("127.0.0.1", SCREENS_PORT, timeout=15,
                                            source_address=(source, 0))
    connection.request("GET", path, headers=headers or {})
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    return answer.status, dict(answer.getheaders()), body


def check_json(barcode, extra=""):
    status, _, body = screens_get(f"/check?barcode={quote(barcode)}{extra}", JSON)
    expect(f"/check of {barcode} as JSON", status, 200)
    return json.loads(body)


console = Http()
console_api = console.api


def scans_counted(result):
    text = console.request("GET", "/metrics")[2].decode()
    found = re.search(r'^precivox_scans_total\{result="%s"\} (\S+)$' % result, text, re.M)
    return float(found.group(1)) if found else 0.0


program.start(["--web", f"127.0.0.1:{WEB_PORT}", "--screens", f"127.0.0.1:{SCREENS_PORT}",
               "--answer-immediately"])
program.wait_for_web()
wait_until("the screens listener", 10, lambda: listens(SCREENS_PORT), program)

# --- a screen is a terminal: welcome, keep-alive, listed in the console
screen = Screen(3)
expect("a keep-alive within 3 s", screen.next(keep_alive=True), "ALIVE")
listed = console_api("GET", "/api/terminals")[1]
expect("the console's list", [(t["number"], t["address"]) for t in listed], [(3, "127.0.0.1")])

# --- every case of the sample store: the terminal port's answer, on the socket and by address
terminal = Terminal(31, program)
with open(CASES, encoding="utf-8") as cases:
    for line in cases:
        barcode, listed_answer = line.rstrip("\n").split("\t")
        terminal.send(f"SCAN {barcode}")
        on_the_port = terminal.expect("")
        screen.send(f"SCAN {barcode}")
        expect(f"the socket's answer to {barcode}", screen.next(), on_the_port)
        expect(f"the port's answer to {barcode}", on_the_port.replace("\t", " "), listed_answer)
        asked = check_json(barcode)
        by_address = ("NOTFOUND" if asked["answer"] == "NOTFOUND"
                      else f"PRICE {asked['description']}\t{asked['price']}")
        expect(f"/check's answer to {barcode}", by_address, on_the_port)
        expect(f"/check's barcode {barcode}", asked["barcode"], barcode)

# --- configuration both ways with accents: UTF-8 on the socket, Latin-1 on the port
configuration = {"server": "10.0.0.1", "client": "", "mask": "255.255.255.0",
                 "texts": ["Promoção", "Pão de açúcar", "", ""], "display_time": 7}
for number in (3, 31):
    expect(f"the configuration sent to {number}",
           console_api("POST", f"/api/terminals/{number}/config", configuration)[0], 202)
expect("SETCONFIG on the socket", screen.next(),
       "SETCONFIG 10.0.0.1\t\t255.255.255.0\tPromoção\tPão de açúcar\t\t\t7")
expect("SETCONFIG on the port", terminal.expect("SETCONFIG"),
       "SETCONFIG 10.0.0.1\t\t255.255.255.0\tPromoção\tPão de açúcar\t\t\t7")
screen.send("CONFIG 10.0.0.1\t\t\tAçúcar\tÓleo\t\t\t5")
terminal.send("CONFIG 10.0.0.1\t\t\tAçúcar\tÓleo\t\t\t5")
for number in (3, 31):
    wait_until(f"terminal {number}'s configuration", 5,
               lambda: console_api("GET", f"/api/terminals/{number}/config")[0] == 200, program)
    expect(f"terminal {number}'s configuration texts",
           console_api("GET", f"/api/terminals/{number}/config")[1]["texts"],
           ["Açúcar", "Óleo", "", ""])

# --- what no line can be
screen.send("SCAN 789 €")
expect("a character beyond Latin-1", screen.next(), "ERROR bad text")
screen.send("SCAN " + "é" * 1018)
expect("the longest line, in accents", screen.next(), "NOTFOUND")
too_long = Screen(4)
too_long.send("a" * 1024)
expect("a message over 1,023 bytes in Latin-1", too_long.next(), "CLOSED 1009")
binary = Screen(4)
binary.ws.send_binary(b"SCAN 1")
expect("a binary message", binary.next(), "CLOSED 1003")
try:
    Screen(origin="http://evil.example")
    program.fail("a socket opened from a page of another site")
except websocket.WebSocketBadStatusException as refused:
    expect("a foreign Origin", refused.status_code, 403)

# --- one number over both transports: replaced from its address, refused from another
_, refused = raw_terminal(3, "127.0.0.2")
expect("terminal 3 from another address", refused, "ERROR number in use")
expect("the screen after that", screen.next(keep_alive=True), "ALIVE")
replacing = Terminal(3, program)
expect("the screen replaced by a terminal of its address", screen.next(), "CLOSED")
again = Screen(3)
expect("the terminal replaced by a screen of its address", closed_by_server(replacing), True)
elsewhere = Screen(source="127.0.0.2")
elsewhere.send("HELLO 3")
expect("screen 3 from another address", elsewhere.next(), "ERROR number in use")

# --- prices by address: the page, not found, the reasons, counted as scans
unknown_before = unknown_entry(UNKNOWN)
status, headers, page = screens_get(f"/check?barcode={PLAIN}")
expect("/check as a page", status, 200)
expect("nosniff", headers.get("X-Content-Type-Options"), "nosniff")
expect("a page's Content-Security-Policy", headers.get("Content-Security-Policy"),
       "default-src 'self'; frame-ancestors 'none'")
text = page.decode()
if "ARROZ TIPO 1 5KG" not in text or "22,50" not in text or "<script" in text:
    program.fail(f"/check's page: {text}")
if "Produto não encontrado" not in screens_get(f"/check?barcode={UNKNOWN}")[2].decode():
    program.fail("/check of an unknown barcode does not say so")
expect("/check of an unknown barcode as JSON", check_json(UNKNOWN),
       {"barcode": UNKNOWN, "answer": "NOTFOUND", "description": None, "price": None})
for target, reason in (("/check", "barcode is missing"),
                       ("/check?barcode=1%E2%82%AC", "barcode has a character outside Latin-1"),
                       (f"/check?barcode={'1' * 1024}", "barcode is longer than 1023 bytes")):
    status, _, body = screens_get(target, JSON)
    expect(f"{target[:30]}", (status, json.loads(body)), (400, {"error": reason}))
if "Consulte o preço aqui" not in screens_get("/idle")[2].decode():
    program.fail("/idle does not invite a scan")
for path in ("/api/status", "/metrics", "/login", "/livez", "/api/terminals"):
    expect(f"{path} on the screens listener", screens_get(path)[0], 404)

priced = scans_counted("price")
check_json(PLAIN, "&terminal=7")
check_json(PLAIN)
wait_until("two prices by address counted", 3, lambda: scans_counted("price") == priced + 2,
           program)
feed = console_api("GET", "/api/scans?limit=2")[1]
expect("the feed's terminals", [scan["terminal"] for scan in feed], [None, 7])
# Counted from the history, which writes at least once a second.
wait_until("the unknown barcode asked twice for no terminal", 3,
           lambda: unknown_entry(UNKNOWN) == (unknown_before[0] + 2, unknown_before[1]), program)

# --- waiting is bounded: 8 per address, the next 503 with Retry-After; the database locked
# away from the pricing thread gives 503 "Consulta indisponível"
lock = subprocess.Popen(["mariadb", "--no-defaults", "-N", "--unbuffered", "-uroot",
                         f"-p{os.environ['PRECIVOX_TEST_DB_PASSWORD']}", "-h127.0.0.1", "-P3306",
                         DATABASE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
lock.stdin.write("LOCK TABLES produto WRITE;\nSELECT 'locked';\n")
lock.stdin.flush()
expect("the table lock", lock.stdout.readline().strip(), "locked")
answers = {}


def ask(name, headers):
    answers[name] = screens_get(f"/check?barcode={PLAIN}", headers)


first = threading.Thread(target=ask, args=("first", {}))
first.start()
time.sleep(0.5)  # the pricing thread waits for the table: the next ones wait for it
waiting = [threading.Thread(target=ask, args=(n, JSON)) for n in range(9)]
for thread in waiting:
    thread.start()
first.join()
status, _, body = answers["first"]
if status != 503 or "Consulta indisponível" not in body.decode():
    program.fail(f"a price while the database cannot answer: {status} {body!r}")
# The pricing thread reads the nine as it comes back, and waits for the table again: its
# answers go out once it is free.
time.sleep(0.5)
lock.stdin.write("UNLOCK TABLES;\n")
lock.stdin.close()
lock.wait()
for thread in waiting:
    thread.join()
outcomes = sorted((answers[n][0], answers[n][1].get("Retry-After", "")) for n in range(9))
expect("nine asked at once from one address", outcomes, [(200, "")] * 8 + [(503, "1")])
program.stop()

# --- the allow-list at the screens listener: left out, closed before a byte; bound numbers
settings = os.path.join(BIN, "sistema_yor.ini")
with open(settings, encoding="latin-1") as file:
    kept = file.read()
with open(settings, "a", encoding="latin-1") as file:
    file.write("\n[Terminais]\nPermitidos=127.0.0.2 127.0.0.9\n7=127.0.0.9\n")
program.start(["--screens", f"127.0.0.1:{SCREENS_PORT}", "--web", "off"])
wait_until("the screens listener", 10, lambda: listens(SCREENS_PORT), program)
outsider = socket.create_connection(("127.0.0.1", SCREENS_PORT), timeout=10)
try:
    said = outsider.recv(100)
except ConnectionResetError:
    said = b""
expect("a connection from an address left out", said, b"")
expect("a price for terminal 7 from elsewhere",
       screens_get(f"/check?barcode={PLAIN}&terminal=7", source="127.0.0.2")[0], 403)
expect("a price for terminal 7 from its address",
       screens_get(f"/check?barcode={PLAIN}&terminal=7", source="127.0.0.9")[0], 200)
bound = Screen(source="127.0.0.2")
bound.send("HELLO 7")
expect("screen 7 from elsewhere", bound.next(), "ERROR not allowed")
program.stop()
with open(settings, "w", encoding="latin-1") as file:
    file.write(kept)

# --- off by default; a port taken is one line, the terminals served
program.start(["--web", "off"])
wait_until("the word that screens are off", 5, lambda: "screens listener off" in program.log(),
           program)
if listens(SCREENS_PORT):
    program.fail("a screens listener without --screens")
program.stop()
taken = socket.socket()
taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # past the last run's connections
taken.bind(("127.0.0.1", SCREENS_PORT))
taken.listen()
program.start(["--web", "off"], {"PRECIVOX_SCREENS_LISTEN": f"127.0.0.1:{SCREENS_PORT}"})
Terminal(9, program).close()
wait_until("the line saying why", 5, lambda: "screens not started: cannot listen on "
           f"127.0.0.1:{SCREENS_PORT}: " in program.log(), program)
program.stop()
print("screens: a screen is a terminal over WebSocket, the sample store's answers equal on the "
      "port, the socket and by address, configuration with accents both ways, ownership over "
      "both transports, refusals and closes, /check counted and bounded, the allow-list, off by "
      "default, a port taken")
