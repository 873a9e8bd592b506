"""What the Python checks of the installed program share: starting and stopping it with its
log in a file, simulated terminals over the wire, HTTP requests to its web listener, waiting
for a condition. Every address is loopback: the checks run inside the test namespace."""
import atexit
import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import time

TERMINAL_PORT, WEB_PORT = 17531, 17581


class Program:
    """The installed program, headless on 127.0.0.1:TERMINAL_PORT, its log in WORK."""

    running = []

    def __init__(self, bin_folder, work):
        self.bin = bin_folder
        self.log_path = os.path.join(work, "precivox.log")
        self.state = os.path.join(work, "state")
        self.process = None

    def start(self, arguments, environment=None, wait=True):
        """Its state folder (the history) is WORK/state unless `environment` names another."""
        environment = {"STATE_DIRECTORY": self.state, **(environment or {})}
        log = open(self.log_path, "wb")
        stat = os.fstat(log.fileno())
        env = dict(os.environ, LANG="pt_BR.UTF-8", **environment)
        if environment.get("JOURNAL_STREAM") == "":
            env["JOURNAL_STREAM"] = f"{stat.st_dev}:{stat.st_ino}"
        self.process = subprocess.Popen(
            [os.path.join(self.bin, "precivox"), "--headless",
             "--listen", f"127.0.0.1:{TERMINAL_PORT}", *arguments],
            stdout=subprocess.DEVNULL, stderr=log, env=env, cwd="/")
        Program.running.append(self.process)
        if wait:
            wait_until("the terminal listener", 10, lambda: listens(TERMINAL_PORT), self)

    def wait_for_web(self):
        """The web listener starts after the terminal listener: a request must wait for it."""
        wait_until("the web listener", 10, lambda: listens(WEB_PORT), self)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("still running 30 s after SIGTERM; its threads wait in:\n" + self.threads())
        if status != 0:
            self.fail(f"exit status {status} after SIGTERM")

    def threads(self):
        """Each thread's name and the kernel function it sleeps in, for a program that hangs."""
        lines = []
        folder = f"/proc/{self.process.pid}/task"
        for task in sorted(os.listdir(folder)):
            def read(name):
                try:
                    with open(os.path.join(folder, task, name)) as file:
                        return file.read().strip()
                except OSError:
                    return "?"
            lines.append(f"  {task} {read('comm')}: {read('wchan')} ({read('syscall').split(' ')[0]})")
        return "\n".join(lines)

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def fail(self, message):
        print("FAILED: " + message, file=sys.stderr)
        print("--- precivox log:\n" + self.log(), file=sys.stderr)
        sys.exit(1)


@atexit.register
def _kill_running():
    for process in Program.running:
        if process.poll() is None:
            process.kill()


def wait_until(what, seconds, check, program):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    program.fail(f"{what}: not within {seconds} s")


def listens(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


class Terminal:
    """A price checker over the wire, from `source` (another loopback address plays another
    host)."""

    def __init__(self, number, program, source="127.0.0.1"):
        self.program = program
        self.socket = socket.create_connection(("127.0.0.1", TERMINAL_PORT), timeout=10,
                                               source_address=(source, 0))
        self.reader = self.socket.makefile("rb")
        self.send(f"HELLO {number}")
        self.expect(f"WELCOME {number}")

    def send(self, line):
        self.socket.sendall(line.encode("latin-1") + b"\n")

    def expect(self, start):
        while True:
            line = self.reader.readline().decode("latin-1").rstrip("\n")
            if not line:
                self.program.fail(f"the connection closed while waiting for {start!r}")
            if line != "ALIVE":
                if not line.startswith(start):
                    self.program.fail(f"expected {start!r}, got {line!r}")
                return line

    def scan(self, barcode, answer):
        self.send(f"SCAN {barcode}")
        return self.expect(answer)

    def close(self):
        self.reader.close()
        self.socket.close()


class Http:
    """Requests to the web listener from `source`, keeping the cookie it is given."""

    def __init__(self, source="127.0.0.1"):
        self.source = source
        self.cookie = None

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", WEB_PORT, timeout=10,
                                                source_address=(self.source, 0))
        headers = dict(headers or {})
        if self.cookie:
            headers["Cookie"] = self.cookie
        connection.request(method, path, body=body, headers=headers)
        answer = connection.getresponse()
        content = answer.read()
        connection.close()
        cookie = answer.getheader("Set-Cookie")
        if cookie:
            self.cookie = cookie.split(";")[0]
        return answer.status, dict(answer.getheaders()), content

    def api(self, method, path, body=None):
        """A console's API request with a JSON body, the CSRF token sent with every change:
        the status and the JSON answered (None when empty)."""
        headers = {"Content-Type": "application/json"}
        if method != "GET":
            headers["X-CSRF-Token"] = json.loads(self.request("GET", "/api/status")[2])["csrf"]
        status, _, content = self.request(method, path,
                                          None if body is None else json.dumps(body), headers)
        return status, json.loads(content) if content else None
