"""The console's requests as the HTTP contract gives them, against the installed program with
a console password: sign-in (also when the client closes the connection), sessions and their
throttling, the CSRF token, a foreign Host or Origin refused, the terminals, a terminal's
configuration to and from a terminal over the wire, the discount table in force and the
answers that follow it, the scan feed and the unknown barcodes, long ones cut, by pages. Run
by console.sh inside the test namespace.

usage: console_checks.py BIN WORK PASSWORD"""
import csv
import io
import json
import sys
from urllib.parse import urlencode

from installed import WEB_PORT, Http, Program, Terminal, wait_until

BIN, WORK, PASSWORD = sys.argv[1:4]
PLAIN, UNKNOWN = "7891317202644", "7895555123457"
FORM = {"Content-Type": "application/x-www-form-urlencoded"}
program = Program(BIN, WORK)
program.start(["--web", f"127.0.0.1:{WEB_PORT}", "--answer-immediately"])
program.wait_for_web()


def expect(what, got, wanted):
    if got != wanted:
        program.fail(f"{what}: got {got!r}, expected {wanted!r}")


def login(client, password, headers=None):
    return client.request("POST", "/login", urlencode({"password": password}),
                          {**FORM, **(headers or {})})


def api(client, method, path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["X-CSRF-Token"] = token
    status, _, content = client.request(method, path,
                                        None if body is None else json.dumps(body), headers)
    return status, json.loads(content) if content else None


# --- without a session: the login form, 401 for the API; wrong passwords, then 429
stranger = Http("127.0.0.2")
status, headers, page = stranger.request("GET", "/")
expect("GET / without a session", status, 200)
if b'action="/login"' not in page:
    program.fail("GET / without a session is not the login form")
expect("a page's Content-Security-Policy", headers.get("Content-Security-Policy"),
       "default-src 'self'; frame-ancestors 'none'")
expect("nosniff", headers.get("X-Content-Type-Options"), "nosniff")
expect("/api/status without a session", api(stranger, "GET", "/api/status")[0], 401)
for attempt in range(5):
    expect(f"wrong password {attempt + 1}", login(stranger, "wrong")[0], 401)
expect("the sixth attempt", login(stranger, PASSWORD)[0], 429)

# --- signed in from another address
operator = Http("127.0.0.3")
status, headers, _ = login(operator, PASSWORD)
expect("sign-in", (status, headers.get("Location")), (303, "/"))
cookie = headers.get("Set-Cookie", "")
for attribute in ("precivox_session=", "HttpOnly", "SameSite=Strict", "Path=/"):
    if attribute not in cookie:
        program.fail(f"the session cookie lacks {attribute}: {cookie}")
if "Secure" in cookie:
    program.fail(f"the session cookie over plain HTTP is Secure: {cookie}")
if len(operator.cookie.split("=", 1)[1]) < 32:
    program.fail("the session is shorter than 128 bits")
expect("a sign-in that closes the connection",
       login(Http("127.0.0.6"), PASSWORD, {"Connection": "close"})[0], 303)
status, _, page = operator.request("GET", "/")
if status != 200 or b"console.js" not in page:
    program.fail("GET / with a session is not the console")
status, state = api(operator, "GET", "/api/status")
expect("/api/status", status, 200)
for key in ("version", "started", "csrf", "terminals", "database", "scans", "discount_table",
            "answering"):
    if key not in state:
        program.fail(f"/api/status lacks {key}: {state}")
expect("answering", state["answering"], "immediate")
token = state["csrf"]
expect("a change without the token", api(operator, "DELETE", "/api/discount-table")[0], 403)
expect("a change with a wrong token",
       api(operator, "DELETE", "/api/discount-table", token="x" + token)[0], 403)

# --- terminals, their configuration
terminal = Terminal(5, program, "127.0.0.4")
status, terminals = api(operator, "GET", "/api/terminals")
expect("the terminal list", [(t["number"], t["address"], t["last_scan"]) for t in terminals],
       [(5, "127.0.0.4", None)])
expect("asking terminal 5",
       api(operator, "POST", "/api/terminals/5/config/request", token=token)[0], 202)
terminal.expect("GETCONFIG")
expect("asking a terminal not connected",
       api(operator, "POST", "/api/terminals/99/config/request", token=token)[0], 404)
expect("no reply yet", api(operator, "GET", "/api/terminals/5/config")[0], 404)
terminal.send("CONFIG 10.0.0.1\t10.0.0.50\t255.255.255.0\tPROMOÇÃO\tDE\tHOJE\tLOJA\t200")

def received_reply():
    status, reply = api(operator, "GET", "/api/terminals/5/config")
    return reply if status == 200 else None


reply = wait_until("the reply of terminal 5", 5, received_reply, program)
expect("the reply", {k: v for k, v in reply.items() if k != "received_at"},
       {"server": "10.0.0.1", "client": "10.0.0.50", "mask": "255.255.255.0",
        "texts": ["PROMOÇÃO", "DE", "HOJE", "LOJA"], "display_time": 200})
sent = dict(reply, texts=["OFERTA", "DO", "DIA", "AÇOUGUE"], display_time=15)
del sent["received_at"]
expect("sending", api(operator, "POST", "/api/terminals/5/config", sent, token)[0], 202)
expect("SETCONFIG", terminal.expect("SETCONFIG"),
       "SETCONFIG 10.0.0.1\t10.0.0.50\t255.255.255.0\tOFERTA\tDO\tDIA\tAÇOUGUE\t15")
for wrong, field in ((dict(sent, client="x" * 22), "client"),
                     (dict(sent, texts=["€", "", "", ""]), "texts[0]"),
                     ({k: v for k, v in sent.items() if k != "mask"}, "mask"),
                     (dict(sent, display_time=256), "display_time")):
    status, error = api(operator, "POST", "/api/terminals/5/config", wrong, token)
    if status != 400 or not error["error"].startswith(field):
        program.fail(f"a wrong {field}: {status} {error}")
expect("sending to a terminal not connected",
       api(operator, "POST", "/api/terminals/99/config", sent, token)[0], 404)

# --- the discount table in force: chosen here, the next answer follows; back to the default
expect("the plain price", terminal.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")
# A page elsewhere that makes its name point at 127.0.0.1 names itself in Host and Origin:
# refused, session and token notwithstanding.
for foreign in ({"Host": f"evil.example:{WEB_PORT}"}, {"Origin": "http://evil.example"}):
    status, _, _ = operator.request("PUT", "/api/discount-table", json.dumps({"id": 6}),
                                    {"Content-Type": "application/json", "X-CSRF-Token": token,
                                     **foreign})
    expect(f"a change with {foreign}", status, 403)
for path in ("/api/status", "/metrics"):
    expect(f"{path} from a foreign Host",
           stranger.request("GET", path, None, {"Host": f"evil.example:{WEB_PORT}"})[0], 403)
expect("the price after them", terminal.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")
status, tables = api(operator, "GET", "/api/discount-tables")
if status != 200 or {"id": 6, "description": "FUNCIONÁRIOS"} not in tables:
    program.fail(f"the discount tables: {status} {tables}")
expect("a table the list does not hold",
       api(operator, "PUT", "/api/discount-table", {"id": 4}, token)[0], 400)
status, chosen = api(operator, "PUT", "/api/discount-table", {"id": 6}, token)
expect("choosing table 6", (status, chosen),
       (200, {"id": 6, "description": "FUNCIONÁRIOS", "chosen": True}))
expect("the price under table 6", terminal.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t17,60")
expect("back to the default", api(operator, "DELETE", "/api/discount-table", token=token)[1],
       {"id": None, "description": None, "chosen": False})
expect("the price again", terminal.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")
expect("the table in force", api(operator, "GET", "/api/status")[1]["discount_table"],
       {"id": 1, "description": None, "chosen": False})

# --- unknown barcodes and the feed
other = Terminal(6, program, "127.0.0.5")
for scanner in (terminal, other, terminal):
    scanner.scan(UNKNOWN, "NOTFOUND")


def unknown_rows():
    return [(u["barcode"], u["count"], sorted(u["terminals"]), u.get("cut", False))
            for u in api(operator, "GET", "/api/unknown-barcodes")[1]]


# Counted from the history, which has them on disk within a second.
wait_until("the unknown barcode counted", 5,
           lambda: unknown_rows() == [(UNKNOWN, 3, [5, 6], False)], program)
status, headers, content = operator.request("GET", "/api/unknown-barcodes.csv")
rows = list(csv.reader(io.StringIO(content.decode())))
expect("the CSV", (status, headers.get("Content-Type"), rows[0], rows[1][:2],
                   sorted(rows[1][2].split())),
       (200, "text/csv; charset=utf-8",
        ["barcode", "count", "terminals", "first_seen", "last_seen", "cut"], [UNKNOWN, "3"],
        ["5", "6"]))
scans = api(operator, "GET", "/api/scans?limit=2")[1]
expect("the newest scans", [(s["terminal"], s["barcode"], s["answer"]) for s in scans],
       [(5, UNKNOWN, "NOTFOUND"), (6, UNKNOWN, "NOTFOUND")])
priced = [s for s in api(operator, "GET", "/api/scans")[1] if s["answer"] == "PRICE"][0]
expect("a priced scan in the feed",
       (priced["description"], priced["price"], priced["path"], type(priced["wait_ms"])),
       ("ARROZ TIPO 1 5KG", "22,50", "plain", float))
expect("a limit that is no number", api(operator, "GET", "/api/scans?limit=abc")[0], 400)
last = {t["number"]: t["last_scan"] for t in api(operator, "GET", "/api/terminals")[1]}
expect("terminal 6's last scan", (last[6]["barcode"], last[6]["answer"]), (UNKNOWN, "NOTFOUND"))
other.close()
wait_until("terminal 6 gone from the list", 5,
           lambda: [t["number"] for t in api(operator, "GET", "/api/terminals")[1]] == [5], program)

# Long unknown barcodes: their first 64 bytes, counted together; the list by pages.
LONG = "7" * 64
for tail in ("1", "2" * 900):
    terminal.scan(LONG + tail, "NOTFOUND")
wait_until("the long barcodes counted together", 5,
           lambda: unknown_rows() == [(UNKNOWN, 3, [5, 6], False), (LONG, 2, [5], True)], program)
expect("the second page of one", [u["barcode"] for u in api(
    operator, "GET", "/api/unknown-barcodes?limit=1&offset=1")[1]], [LONG])
expect("a page past the end", api(operator, "GET", "/api/unknown-barcodes?offset=2")[1], [])
for query in ("limit=0", "limit=x", "offset=-1", "offset=1.5"):
    status, error = api(operator, "GET", f"/api/unknown-barcodes?{query}")
    if status != 400 or not error["error"].startswith(query.split("=")[0] + ":"):
        program.fail(f"unknown barcodes with {query}: {status} {error}")
rows = list(csv.reader(io.StringIO(operator.request("GET", "/api/unknown-barcodes.csv")[2]
                                   .decode())))
expect("every row in the CSV", [(r[0], r[1], r[5]) for r in rows[1:]],
       [(UNKNOWN, "3", "false"), (LONG, "2", "true")])

# --- the rest of the contract's answers
expect("a path that is not there", api(operator, "GET", "/api/nothing")[0], 404)
expect("a method the path has not", api(operator, "DELETE", "/api/status", token=token)[0], 405)
expect("a body that is no JSON", operator.request(
    "PUT", "/api/discount-table", "{", {"X-CSRF-Token": token})[0], 400)
status, headers, _ = operator.request("POST", "/logout")
expect("sign-out", status, 303)
expect("after sign-out", api(operator, "GET", "/api/status")[0], 401)
metrics = stranger.request("GET", "/metrics")[2].decode()
if "precivox_web_logins_failed_total 5" not in metrics:
    program.fail("the failed logins are not counted")
terminal.close()
program.stop()
print("console: sign-in, throttling, token, terminals, configuration, discount table, feed, "
      "unknown barcodes")
