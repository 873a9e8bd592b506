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

Every command but flood takes --port, --pid (the program, for its descriptors) and
--barcode, and prints one line of figures.
"""

import argparse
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

PATIENCE = 10.0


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

    def scan(self, barcode):
        started = time.monotonic()
        self.send(f"SCAN {barcode}")
        answer = self.line()
        return answer, time.monotonic() - started

    def close(self):
        self.sock.close()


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


def spread(values, scale, unit, form):
    if not values:
        return "-"
    median = format(statistics.median(values) * scale, form)
    return f"median {median} {unit}, max {format(max(values) * scale, form)} {unit}"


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("flood", "silent", "departed", "allowlist", "config"):
        command = commands.add_parser(name)
        command.add_argument("--port", type=int, required=True)
        if name != "flood":
            command.add_argument("--pid", type=int, required=True)
            command.add_argument("--barcode", default="7894804197218")
    for name in ("flood", "silent"):
        commands.choices[name].add_argument("--hosts", type=int, default=1)
        commands.choices[name].add_argument("--count", type=int, default=4300)
    commands.choices["silent"].add_argument("--rounds", type=int, default=10)
    commands.choices["silent"].add_argument("--settle", type=float, default=5.0)
    commands.choices["departed"].add_argument("--hosts", type=int, default=16)
    commands.choices["departed"].add_argument("--terminals", type=int, default=128)
    commands.choices["departed"].add_argument("--scans", type=int, default=8)
    commands.choices["allowlist"].add_argument("--strangers", type=int, default=20)
    commands.choices["config"].add_argument("--wait", type=float, default=2.5)
    args = parser.parse_args()
    globals()[args.command](args)


if __name__ == "__main__":
    main()
