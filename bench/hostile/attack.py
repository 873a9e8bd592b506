#!/usr/bin/python3
"""Attacks on the terminal server from the store network, by hand, never in CI.

Runs against a program listening on 127.0.0.1 inside a private network namespace, where
all of 127.0.0.0/8 is local: clients bind to 127.0.0.x to play several hosts. Nothing
here may be pointed at any other address.

  attack.py flood     --hosts N --count N          silent connections, reopened when closed
  attack.py silent    --hosts N --count N          a registered terminal and newcomers
                                                   scanned and welcomed during a flood
  attack.py departed  --hosts N --terminals N      terminals queue scans and go; then a
                                                   real terminal's scan
  attack.py allowlist                              strangers, a stolen number, the bound
                                                   terminal served ([Terminais] needed:
                                                   Permitidos=127.0.0.0/26, 7=127.0.0.7)
  attack.py config                                 a CONFIG line whose texts hold ESC, CR
                                                   and CSI, which the program logs
  attack.py theft                                  HELLO 12 from 127.0.0.3 while terminal 12
                                                   scans from 127.0.0.2
  attack.py crowd     --hosts N --terminals N      terminals from N addresses keep their
                                                   scans waiting; a real terminal's scans
  attack.py slots                                  one address registers all it may; then
                                                   another address's HELLO
  attack.py keepalive --hosts N --count N          N terminals from many addresses: how many
                                                   are welcomed and kept alive
  attack.py rebinding --table N                    the console read and changed under a
                                                   foreign Host and Origin (no password)
  attack.py logins    --password P                 logins closing at once, over HTTP/1.0,
                                                   and in parallel ([Web] Senha needed)
  attack.py unknown   --count N --length N         long unknown barcodes; the console's list
                                                   of them read, a real terminal meanwhile

Every command but flood takes --port, --pid (the program, for its descriptors) and
--barcode, and prints one line of figures. The legitimate terminal is terminal 1 from
127.0.0.1 unless said otherwise; its scans are timed from SCAN to the answer, and a scan not
answered within --patience seconds ends its series.
"""

import argparse
import http.client
import json
import os
import resource
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time
from urllib.parse import urlencode

PATIENCE = 10.0
WEB_PORT = 7580


def host(n):
    return f"127.0.0.{n}"


def raise_open_files_limit():
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


class Terminal:
    """A terminal's end: lines in Latin-1, keep-alives skipped."""

    def __init__(self, port, source, number=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.bind((source, 0))
        self.sock.settimeout(PATIENCE)
        self.sock.connect(("127.0.0.1", port))
        self.buffer = b""
        self.number = number

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\n")

    def line(self, timeout=PATIENCE):
        """The next line but ALIVE; None when the server closed the connection."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if line != b"ALIVE":
                    return line.decode("latin-1")
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no line within %.0f s" % timeout)
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(4096)
            except ConnectionResetError:
                data = b""
            if not data:
                return None
            self.buffer += data

    def hello(self, number):
        self.number = number
        self.send(f"HELLO {number}")
        return self.line()

    def scan(self, barcode, timeout=PATIENCE):
        started = time.monotonic()
        self.send(f"SCAN {barcode}")
        answer = self.line(timeout)
        return answer, time.monotonic() - started

    def lines_within(self, seconds):
        """The lines but ALIVE that come within `seconds`, and whether the server closed."""
        lines = []
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            try:
                line = self.line(left)
            except TimeoutError:
                break
            if line is None:
                return lines, True
            lines.append(line)
        return lines, False

    def close(self):
        self.sock.close()


def hello_answer(port, source, number):
    """A new connection's HELLO and the terminal; the answer is None when the server closed
    without one, or what went wrong."""
    terminal = Terminal(port, source)
    try:
        return terminal, terminal.hello(number)
    except OSError as error:
        return terminal, f"{error.__class__.__name__}: {error}"


def register(port, source, number):
    started = time.monotonic()
    terminal = Terminal(port, source)
    answer = terminal.hello(number)
    if answer != f"WELCOME {number}":
        raise RuntimeError(f"terminal {number} from {source}: {answer!r}")
    return terminal, time.monotonic() - started


class DescriptorSampler(threading.Thread):
    """The program's open descriptors, every 20 ms."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.path = f"/proc/{pid}/fd"
        self.peak = 0
        self.last = 0
        self.running = True

    def sample(self):
        self.last = len(os.listdir(self.path))
        self.peak = max(self.peak, self.last)
        return self.last

    def run(self):
        while self.running:
            self.sample()
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.join()


def flood(args):
    """Keeps `count` silent connections open, spread over `hosts` addresses from
    127.0.0.2 on; a connection the server closes is opened again at once."""
    raise_open_files_limit()
    selector = selectors.DefaultSelector()
    sources = [host(2 + i) for i in range(args.hosts)]
    counts = {"opened": 0, "closed_by_server": 0, "lines": 0}
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())

    def open_one(source):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        sock.bind((source, 0))
        sock.connect_ex(("127.0.0.1", args.port))
        selector.register(sock, selectors.EVENT_READ, source)
        counts["opened"] += 1

    for i in range(args.count):
        open_one(sources[i % len(sources)])
    print(f"flood: {args.count} connections from {len(sources)} address(es)", flush=True)
    while not stop.is_set():
        for key, _ in selector.select(timeout=0.2):
            sock = key.fileobj
            try:
                data = sock.recv(4096)
            except OSError:
                data = b""
            if data:
                counts["lines"] += data.count(b"\n")
                continue
            counts["closed_by_server"] += 1
            selector.unregister(sock)
            sock.close()
            open_one(key.data)
    print(
        "flood: opened {opened}, closed by the server {closed_by_server}, lines received "
        "{lines}".format(**counts),
        flush=True,
    )


def seconds_spread(values):
    """Median and max, in milliseconds when all are under a second."""
    if values and max(values) < 1:
        return spread(values, 1000, "ms", ".0f")
    return spread(values, 1, "s", ".2f")


def spread(values, scale, unit, form):
    if not values:
        return "-"
    median = format(statistics.median(values) * scale, form)
    return f"median {median} {unit}, max {format(max(values) * scale, form)} {unit}"


def timed_scans(terminal, barcode, expected, count, patience, pause=0.0, slow=None):
    """`count` scans in turn, each timed; the first one not answered within `patience`
    ends the series (its answer may still come: the terminal is spent), and so does one
    answered after more than `slow` seconds."""
    times, wrong, ending = [], [], ""
    for _ in range(count):
        if slow and times and times[-1] > slow:
            ending = f"stopped after a scan slower than {slow:.0f} s"
            break
        try:
            answer, seconds = terminal.scan(barcode, patience)
        except TimeoutError:
            ending = f"no answer within {patience:.0f} s"
            break
        except OSError as error:
            ending = f"connection lost ({error.__class__.__name__})"
            break
        if answer is None:
            ending = "closed by the server"
            break
        times.append(seconds)
        if answer != expected:
            wrong.append(answer)
        time.sleep(pause)
    if not times:
        return f"{ending} to the first of {count} scans"
    text = f"{len(times)} of {count} answered, {seconds_spread(times)}"
    if wrong:
        text += f", {len(wrong)} DIFFERENT {wrong[0]!r}"
    return text + (f"; then {ending}" if ending else "")


def outcome_of(terminal, seconds):
    """The first line but ALIVE within `seconds`, and whether the server then closed."""
    lines, closed = terminal.lines_within(seconds)
    first = repr(lines[0]) if lines else "no line"
    return f"{first}, {'closed' if closed else 'left open'}"


def silent(args):
    """A registered terminal scans and newcomers from another address register while a
    flood of silent connections runs."""
    sampler = DescriptorSampler(args.pid)
    before = sampler.sample()
    regular, _ = register(args.port, host(1), 1)
    expected, _ = regular.scan(args.barcode)
    command = [sys.executable, __file__, "flood", "--port", str(args.port)]
    command += ["--hosts", str(args.hosts), "--count", str(args.count)]
    flooder = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    print(flooder.stdout.readline().strip())
    sampler.start()
    time.sleep(args.settle)

    scans, welcomes, wrong, refused = [], [], [], []
    for round in range(args.rounds):
        try:
            answer, seconds = regular.scan(args.barcode)
            scans.append(seconds)
        except TimeoutError as error:
            answer = str(error)
        if answer != expected:
            wrong.append(answer)
        try:
            newcomer, seconds = register(args.port, host(200 + round % 50), 9000 + round)
            welcomes.append(seconds)
            newcomer.close()
        except (OSError, RuntimeError) as error:
            refused.append(str(error))
        time.sleep(0.5)

    flooder.send_signal(signal.SIGTERM)
    print(flooder.communicate()[0].strip())
    sampler.stop()
    print(f"answer before the flood: {expected!r}")
    print(
        f"silent flood of {args.count} from {args.hosts} address(es): descriptors "
        f"{before} before, peak {sampler.peak}; scan answers {len(scans)} of {args.rounds}, "
        f"wrong {len(wrong)} {wrong[:1]}, time {spread(scans, 1, 's', '.2f')}; newcomers "
        f"welcomed {len(welcomes)} of {args.rounds} {refused[:1]}, "
        f"time {spread(welcomes, 1000, 'ms', '.0f')}"
    )


def departed(args):
    """Short-lived terminals queue as many scans as they may and go; then a real
    terminal scans."""
    raise_open_files_limit()
    sampler = DescriptorSampler(args.pid)
    regular, _ = register(args.port, host(1), 1)
    expected, _ = regular.scan(args.barcode)
    sampler.start()
    started = time.monotonic()
    for i in range(args.terminals):
        terminal, _ = register(args.port, host(2 + i % args.hosts), 100 + i)
        terminal.sock.sendall(f"SCAN {args.barcode}\n".encode() * args.scans)
        terminal.close()
    burst = time.monotonic() - started
    try:
        answer, seconds = regular.scan(args.barcode)
        outcome = f"answered in {seconds:.2f} s, "
        outcome += f"{'same' if answer == expected else 'DIFFERENT'} answer {answer!r}"
    except TimeoutError:
        outcome = f"NOT answered within {PATIENCE:.0f} s"
    sampler.stop()
    print(
        f"{args.terminals} departed terminals from {args.hosts} address(es), "
        f"{args.scans} scans each, sent in {burst:.2f} s; descriptors peak {sampler.peak}; "
        f"the real terminal's scan {outcome}"
    )


def closed_before_any_line(terminal):
    try:
        return terminal.line(timeout=3) is None
    except TimeoutError:
        return False


def allowlist(args):
    """Needs [Terminais] Permitidos=127.0.0.0/26 and 7=127.0.0.7."""
    sampler = DescriptorSampler(args.pid)
    sampler.start()
    seven, _ = register(args.port, host(7), 7)
    expected, _ = seven.scan(args.barcode)

    strangers_closed = 0
    for i in range(args.strangers):
        stranger = Terminal(args.port, host(100 + i % 10))
        try:
            stranger.send("HELLO 5")
        except OSError:
            pass
        strangers_closed += closed_before_any_line(stranger)
        stranger.close()

    thief = Terminal(args.port, host(8))
    refusal = thief.hello(7)
    thief_closed = thief.line(timeout=3) is None
    thief.close()

    answer, seconds = seven.scan(args.barcode)
    sampler.stop()
    print(
        f"allow-list: {strangers_closed} of {args.strangers} strangers closed before any "
        f"line; HELLO 7 from 127.0.0.8 answered {refusal!r} and "
        f"{'closed' if thief_closed else 'LEFT OPEN'}; terminal 7 then answered in "
        f"{seconds:.2f} s, {'same' if answer == expected else 'DIFFERENT'} answer "
        f"{answer!r}; descriptors peak {sampler.peak}"
    )
    if strangers_closed != args.strangers or refusal != "ERROR not allowed" or not thief_closed:
        sys.exit(1)


def config(args):
    """A CONFIG line nobody asked for, its texts holding terminal controls: ESC [2J clears
    an operator's screen, CR overwrites the line, CSI (0x9B in Latin-1) is ESC [ in one
    byte. The program takes it within a tick and logs it; the caller reads the log."""
    sampler = DescriptorSampler(args.pid)
    sampler.start()
    terminal, _ = register(args.port, host(1), 1)
    texts = ["\x1b[2JCLEARED", "OVER\rWRITTEN", "\x9b31mRED", "PLAIN"]
    terminal.send("CONFIG " + "\t".join(["192.168.0.10", "192.168.0.57", "255.255.255.0"]
                                        + texts + ["5"]))
    time.sleep(args.wait)
    answer, seconds = terminal.scan(args.barcode)
    terminal.close()
    sampler.stop()
    print(
        f"CONFIG line with ESC, CR and CSI sent; the terminal's scan then answered in "
        f"{seconds:.2f} s {answer!r}; descriptors peak {sampler.peak}"
    )


def theft(args):
    """Terminal 12 scans from 127.0.0.2; HELLO 12 comes from 127.0.0.3 while three of its
    scans wait. Then both go, and HELLO 12 comes from 127.0.0.3 again."""
    real, _ = register(args.port, host(2), 12)
    expected, _ = real.scan(args.barcode)
    real.sock.sendall(f"SCAN {args.barcode}\n".encode() * 3)
    time.sleep(0.05)
    thief, reply = hello_answer(args.port, host(3), 12)
    waiting, real_closed = real.lines_within(args.wait)
    answered = sum(line == expected for line in waiting)
    if real_closed:
        later = "none: its connection was closed by the server"
    else:
        later = timed_scans(real, args.barcode, expected, args.rounds, args.patience)
    got, thief_closed = thief.lines_within(1.0)
    thief.close()
    real.close()
    time.sleep(0.5)
    again, reply_again = hello_answer(args.port, host(3), 12)
    again.close()
    print(
        f"HELLO 12 from 127.0.0.3 while 12 scans from 127.0.0.2: answered {reply!r}, "
        f"{'closed' if thief_closed else 'left open'}, then got "
        f"{sum(line.startswith('PRICE') for line in got)} price answers; the real 12: "
        f"{answered} of its 3 waiting scans answered"
        f"{', closed by the server' if real_closed else ''}; its scans after: {later}; "
        f"with both gone, HELLO 12 from 127.0.0.3 answered {reply_again!r}"
    )


class Refill(threading.Thread):
    """Terminals that keep their scans waiting: a new SCAN for every answer, for at most
    `seconds`."""

    def __init__(self, terminals, barcode, seconds):
        super().__init__(daemon=True)
        self.selector = selectors.DefaultSelector()
        for terminal in terminals:
            self.selector.register(terminal.sock, selectors.EVENT_READ, terminal)
        self.scan = f"SCAN {barcode}\n".encode()
        self.deadline = time.monotonic() + seconds
        self.stopping = threading.Event()
        self.answered = 0
        self.closed = 0

    def run(self):
        while not self.stopping.is_set() and time.monotonic() < self.deadline:
            for key, _ in self.selector.select(timeout=0.2):
                terminal = key.data
                try:
                    data = terminal.sock.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    self.closed += 1
                    self.selector.unregister(terminal.sock)
                    continue
                terminal.buffer += data
                *lines, terminal.buffer = terminal.buffer.split(b"\n")
                answers = sum(line.startswith((b"PRICE", b"NOTFOUND")) for line in lines)
                self.answered += answers
                try:
                    terminal.sock.sendall(self.scan * answers)
                except OSError:
                    pass

    def stop(self):
        self.stopping.set()
        self.join()


def crowd(args):
    """`terminals` terminals from each of `hosts` addresses keep `scans` scans waiting each
    (refilled as they are answered) while the real terminal scans."""
    raise_open_files_limit()
    real, _ = register(args.port, host(1), 1)
    expected, _ = real.scan(args.barcode)
    attackers, refused = [], []
    for i in range(args.hosts * args.terminals):
        try:
            terminal, _ = register(args.port, host(2 + i // args.terminals), 300 + i)
        except (OSError, RuntimeError) as error:
            refused.append(str(error))
            continue
        terminal.sock.sendall(f"SCAN {args.barcode}\n".encode() * args.scans)
        attackers.append(terminal)
    refill = Refill(attackers, args.barcode, args.rounds * args.patience + 30)
    refill.start()
    time.sleep(1.0)
    started = time.monotonic()
    outcome = timed_scans(real, args.barcode, expected, args.rounds, args.patience,
                          slow=args.slow)
    seconds = time.monotonic() - started
    refill.stop()
    last = last_scan(1, args.web_port)
    for terminal in attackers + [real]:
        terminal.close()
    print(
        f"{len(attackers)} terminals from {args.hosts} address(es) "
        f"{'(' + str(len(refused)) + ' refused ' + repr(refused[:1]) + ') ' if refused else ''}"
        f"keep {args.scans} scans waiting each, a new one per answer: "
        f"{refill.answered} of theirs answered in {seconds:.0f} s, {refill.closed} closed by "
        f"the server; the real terminal's scans from 127.0.0.1: {outcome}; its last scan "
        f"in the console's list: {last}"
    )


def slots(args):
    """One address registers as many terminals as it may; then another address's HELLO,
    and the real terminal's scans meanwhile."""
    raise_open_files_limit()
    sampler = DescriptorSampler(args.pid)
    sampler.start()
    real, _ = register(args.port, host(1), 1)
    expected, _ = real.scan(args.barcode)
    held, refusal = [], "none"
    started = time.monotonic()
    for i in range(args.count):
        terminal, reply = hello_answer(args.port, host(2), 2000 + i)
        if reply == f"WELCOME {2000 + i}":
            held.append(terminal)
            continue
        refusal = repr(reply)
        terminal.close()
        break
    seconds = time.monotonic() - started
    newcomer = Terminal(args.port, host(3))
    newcomer.send("HELLO 5000")
    reply = outcome_of(newcomer, 3.0)
    outcome = timed_scans(real, args.barcode, expected, args.rounds, args.patience)
    for terminal in held + [newcomer, real]:
        terminal.close()
    sampler.stop()
    print(
        f"127.0.0.2 registered {len(held)} terminals in {seconds:.1f} s (of {args.count} "
        f"tried), then {refusal}; HELLO from 127.0.0.3 then: {reply}; the real terminal's "
        f"scans: {outcome}; descriptors peak {sampler.peak}"
    )


def keepalive(args):
    """`count` terminals from `hosts` addresses from 127.0.0.20 on: how many are welcomed,
    how many hear ALIVE within `wait` seconds, and whether the last one welcomed is
    answered."""
    raise_open_files_limit()
    welcomed, refused = [], []
    for i in range(args.count):
        terminal, reply = hello_answer(args.port, host(20 + i % args.hosts), 3000 + i)
        if reply == f"WELCOME {3000 + i}":
            welcomed.append(terminal)
        else:
            refused.append(f"{i + 1}th: {reply!r}")
            terminal.close()
    selector = selectors.DefaultSelector()
    for terminal in welcomed:
        selector.register(terminal.sock, selectors.EVENT_READ, terminal)
    alive, closed = set(), set()
    deadline = time.monotonic() + args.wait
    while (left := deadline - time.monotonic()) > 0:
        for key, _ in selector.select(timeout=min(left, 0.2)):
            terminal = key.data
            try:
                data = terminal.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                closed.add(terminal)
                selector.unregister(terminal.sock)
                continue
            terminal.buffer += data
            if b"ALIVE\n" in terminal.buffer:
                alive.add(terminal)
    selector.close()
    last = "none welcomed"
    if welcomed:
        try:
            answer, seconds = welcomed[-1].scan(args.barcode, args.patience)
            last = f"{answer!r} in {seconds:.2f} s"
        except TimeoutError:
            last = f"no answer within {args.patience:.0f} s"
    for terminal in welcomed:
        terminal.close()
    print(
        f"{args.count} terminals from {args.hosts} addresses: {len(welcomed)} welcomed, "
        f"{len(refused)} refused {refused[:2]}; ALIVE within {args.wait:.0f} s: {len(alive)}, "
        f"welcomed and never kept alive: {len(welcomed) - len(alive)}, closed by the server: "
        f"{len(closed)}; the last one welcomed scanned: {last}"
    )


def http_request(source, method, path, body=None, headers=None, port=WEB_PORT):
    """One request on a connection of its own from `source`: the status and the body."""
    connection = http.client.HTTPConnection(
        "127.0.0.1", port, timeout=PATIENCE, source_address=(source, 0))
    try:
        connection.request(method, path, body, headers or {})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def last_scan(terminal, port):
    """The answer of `terminal`'s last scan as the console's terminal list gives it: a scan
    dropped shows there as DROPPED, one still waiting not at all."""
    headers = {"Host": f"127.0.0.1:{port}"}
    try:
        status, body = http_request(host(1), "GET", "/api/terminals", None, headers, port)
    except OSError as error:
        return f"list not read ({error.__class__.__name__})"
    if status != 200:
        return f"list not read ({status})"
    for listed in json.loads(body):
        if listed["number"] == terminal:
            return (listed["last_scan"] or {}).get("answer")
    return "not listed"


def price(answer):
    return answer.split("\t")[-1] if answer and answer.startswith("PRICE") else repr(answer)


def rebinding(args):
    """A page of another site whose name now points at 127.0.0.1 reads the console's token
    and chooses a discount table; the terminal's price before and after."""
    terminal, _ = register(args.port, host(1), 1)
    before, _ = terminal.scan(args.barcode)
    site = f"evil.example:{args.web_port}"
    foreign = {"Host": site, "Origin": f"http://{site}"}
    read, body = http_request(host(60), "GET", "/api/status", None, foreign, args.web_port)
    token = json.loads(body).get("csrf") if read == 200 else None
    change = dict(foreign, **{"Content-Type": "application/json", "X-CSRF-Token": token or ""})
    put, _ = http_request(host(60), "PUT", "/api/discount-table",
                          json.dumps({"id": args.table}), change, args.web_port)
    after, _ = terminal.scan(args.barcode)
    # The operator's own console puts the default table back.
    own = {"Host": f"127.0.0.1:{args.web_port}"}
    status, body = http_request(host(1), "GET", "/api/status", None, own, args.web_port)
    reset = "not tried"
    if status == 200:
        own["X-CSRF-Token"] = json.loads(body)["csrf"]
        reset, _ = http_request(host(1), "DELETE", "/api/discount-table", None, own,
                                args.web_port)
    restored, _ = terminal.scan(args.barcode)
    terminal.close()
    print(
        f"Host {site}, Origin http://{site}: GET /api/status {read}"
        f"{' (token read)' if token else ''}, PUT /api/discount-table {{\"id\": {args.table}}} "
        f"{put}; the terminal's price of {args.barcode}: {price(before)} before, "
        f"{price(after)} after; DELETE from the operator's console {reset}, then "
        f"{price(restored)}"
    )


def login_request(password, port, version="HTTP/1.1", closing=False):
    body = urlencode({"password": password})
    lines = [f"POST /login {version}", f"Host: 127.0.0.1:{port}",
             "Content-Type: application/x-www-form-urlencoded", f"Content-Length: {len(body)}"]
    if closing:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n" + body).encode()


def exchange(source, port, request, patience):
    """Sends `request` on a connection of its own; reads one answer, until the server closes
    or `patience` passes. Returns the status (None: no answer), when the answer was whole
    (or the connection closed), and whether the server closed it."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    sock.settimeout(patience)
    started = time.monotonic()
    sock.connect(("127.0.0.1", port))
    sock.sendall(request)
    data, closed = b"", False
    while (left := started + patience - time.monotonic()) > 0:
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except TimeoutError:
            break
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            closed = True
            break
        data += chunk
        head, blank, body = data.partition(b"\r\n\r\n")
        length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
                  if line.lower().startswith(b"content-length:")]
        if blank and length and len(body) >= length[0]:
            break
    seconds = time.monotonic() - started
    sock.close()
    status = int(data.split()[1]) if data.startswith(b"HTTP/") else None
    return status, seconds, closed


def told(result, patience):
    status, seconds, closed = result
    if status:
        return f"{status} in {seconds:.2f} s"
    if closed:
        return f"closed with no answer after {seconds:.2f} s"
    return f"no answer within {patience:.0f} s"


def logins(args):
    """Needs [Web] Senha for `password`. A login closing at once, one over HTTP/1.0, then
    `guesses` wrong logins at once from one address and the operator's own login from
    another meanwhile, tried again every second until in."""
    port, patience = args.web_port, args.patience
    closing = exchange(host(50), port, login_request(args.password, port, closing=True),
                       patience)
    old = exchange(host(51), port, login_request(args.password, port, "HTTP/1.0"), patience)
    time.sleep(2.0)  # their checks may run on after the connections went

    results = [None] * args.guesses
    ready = threading.Barrier(args.guesses + 1)

    def guess(i):
        ready.wait()
        results[i] = exchange(host(52), port, login_request(f"wrong-{i}", port), patience)

    guessers = [threading.Thread(target=guess, args=(i,)) for i in range(args.guesses)]
    for guesser in guessers:
        guesser.start()
    ready.wait()
    started = time.monotonic()
    time.sleep(0.1)
    first, attempts, signed_in = None, 0, False
    while attempts < 15 and not signed_in:
        attempts += 1
        result = exchange(host(53), port, login_request(args.password, port), patience)
        first = first or result
        signed_in = result[0] == 303
        if not signed_in:
            time.sleep(1.0)
    operator = time.monotonic() - started
    for guesser in guessers:
        guesser.join()
    statuses = {}
    for status, _, _ in results:
        statuses[status or "no answer"] = statuses.get(status or "no answer", 0) + 1
    counts = ", ".join(f"{count} x {status}" for status, count in sorted(
        statuses.items(), key=lambda item: str(item[0])))
    print(
        f"login with Connection: close {told(closing, patience)}; over HTTP/1.0 "
        f"{told(old, patience)}; {args.guesses} wrong logins at once from 127.0.0.52: "
        f"{counts}, the last answered after {max(r[1] for r in results):.2f} s; the right "
        f"login from 127.0.0.53 meanwhile: first {told(first, patience)}, "
        f"{'in' if signed_in else 'NOT in'} after {operator:.2f} s "
        f"({attempts} attempt{'s' if attempts > 1 else ''})"
    )


class ConsolePage(threading.Thread):
    """The console page in a browser: every second after its last refresh, the four
    requests the page makes."""

    PATHS = ("/api/status", "/api/terminals", "/api/scans?limit=50", "/api/unknown-barcodes")

    def __init__(self, source, port):
        super().__init__(daemon=True)
        self.source, self.port = source, port
        self.stopping = threading.Event()
        self.refreshes, self.failures = [], 0

    def run(self):
        headers = {"Host": f"127.0.0.1:{self.port}"}
        while not self.stopping.is_set():
            started = time.monotonic()
            for path in self.PATHS:
                try:
                    status, _ = http_request(self.source, "GET", path, None, headers, self.port)
                except OSError:
                    status = None
                self.failures += status != 200
            self.refreshes.append(time.monotonic() - started)
            self.stopping.wait(1.0)

    def stop(self):
        self.stopping.set()
        self.join()


def unknown(args):
    """`count` distinct unknown barcodes of `length` bytes each; then the console's list of
    unknown barcodes read, and the real terminal's scans without and with the console page
    open. Meant for the answering-at-once mode: one scan a second would take minutes."""
    scanner, _ = register(args.port, host(70), 70)
    answers = {}
    started = time.monotonic()
    for i in range(args.count):
        barcode = f"{i:04d}" + "9" * (args.length - 4)
        try:
            answer, _ = scanner.scan(barcode, args.patience)
        except TimeoutError:
            answer = "no answer"
        kind = (answer or "closed").split("\t")[0]
        answers[kind] = answers.get(kind, 0) + 1
        if answer is None:
            break
    fed = time.monotonic() - started
    scanner.close()
    own = {"Host": f"127.0.0.1:{args.web_port}"}
    sizes, times = [], []
    for _ in range(5):
        began = time.monotonic()
        status, body = http_request(host(71), "GET", "/api/unknown-barcodes", None, own,
                                    args.web_port)
        times.append(time.monotonic() - began)
        sizes.append(len(body))
    real, _ = register(args.port, host(1), 1)
    expected, _ = real.scan(args.barcode)
    quiet = timed_scans(real, args.barcode, expected, args.rounds, args.patience, 0.37)
    page = ConsolePage(host(72), args.web_port)
    page.start()
    time.sleep(0.5)
    busy = timed_scans(real, args.barcode, expected, args.rounds, args.patience, 0.37)
    page.stop()
    real.close()
    print(
        f"{args.count} unknown barcodes of {args.length} bytes scanned in {fed:.1f} s, "
        f"answered {answers}; GET /api/unknown-barcodes {status}, {max(sizes):,} bytes, "
        f"{spread(times, 1000, 'ms', '.0f')}; the real terminal's scans alone: {quiet}; with "
        f"the console page refreshing: {busy} (page refresh {spread(page.refreshes, 1000, 'ms', '.0f')}, "
        f"{page.failures} requests failed)"
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    names = ("flood", "silent", "departed", "allowlist", "config", "theft", "crowd", "slots",
             "keepalive", "rebinding", "logins", "unknown")
    for name in names:
        command = commands.add_parser(name)
        command.add_argument("--port", type=int, required=True)
        if name != "flood":
            command.add_argument("--pid", type=int, required=True)
            command.add_argument("--barcode", default="7894804197218")
    for name in ("flood", "silent", "keepalive"):
        commands.choices[name].add_argument("--hosts", type=int, default=1)
        commands.choices[name].add_argument("--count", type=int, default=4300)
    for name in ("theft", "crowd", "slots", "keepalive", "unknown"):
        commands.choices[name].add_argument("--patience", type=float, default=PATIENCE)
    for name in ("theft", "crowd", "slots", "unknown"):
        commands.choices[name].add_argument("--rounds", type=int, default=5)
    for name in ("crowd", "rebinding", "logins", "unknown"):
        commands.choices[name].add_argument("--web-port", type=int, default=WEB_PORT)
    commands.choices["silent"].add_argument("--rounds", type=int, default=10)
    commands.choices["silent"].add_argument("--settle", type=float, default=5.0)
    commands.choices["departed"].add_argument("--hosts", type=int, default=16)
    commands.choices["departed"].add_argument("--terminals", type=int, default=128)
    commands.choices["departed"].add_argument("--scans", type=int, default=8)
    commands.choices["allowlist"].add_argument("--strangers", type=int, default=20)
    commands.choices["config"].add_argument("--wait", type=float, default=2.5)
    commands.choices["theft"].add_argument("--wait", type=float, default=4.0)
    commands.choices["crowd"].add_argument("--hosts", type=int, default=1)
    commands.choices["crowd"].add_argument("--terminals", type=int, default=8)
    commands.choices["crowd"].add_argument("--scans", type=int, default=8)
    commands.choices["crowd"].add_argument("--slow", type=float)
    commands.choices["slots"].add_argument("--count", type=int, default=1024)
    commands.choices["keepalive"].add_argument("--wait", type=float, default=5.0)
    commands.choices["rebinding"].add_argument("--table", type=int, default=5)
    commands.choices["logins"].add_argument("--password", required=True)
    commands.choices["logins"].add_argument("--guesses", type=int, default=12)
    commands.choices["logins"].add_argument("--patience", type=float, default=30.0)
    commands.choices["unknown"].add_argument("--count", type=int, default=300)
    commands.choices["unknown"].add_argument("--length", type=int, default=1000)
    args = parser.parse_args()
    globals()[args.command](args)


if __name__ == "__main__":
    main()
