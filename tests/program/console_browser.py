"""The console's page in headless Chromium, driven by Selenium, against the installed program
with simulated terminals over the wire. First on loopback without a password: the terminal
list follows connects and disconnects, a terminal's configuration goes round to the terminal
and a text too long is refused beside its field, the discount table is chosen and reset with
the next answers following it, the feed and the unknown barcodes. Then with a password,
off loopback, over HTTPS with the certificate made for the box (the browser told to take
its key, as an operator who compared the fingerprint would): plain HTTP redirected, the
sign-in and its Secure cookie, a change without the CSRF token and with it, the sign-out
and the throttling of wrong passwords. The browser's log must stay free of errors (a
blocked inline script or style, an outside request, a script error). Run by
console_browser.sh inside the test namespace, with ADDRESS on its loopback interface.

usage: console_browser.py BIN WORK PASSWORD_HASH PASSWORD ADDRESS"""
import base64
import hashlib
import os
import sys
import time

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from cryptography import x509
from cryptography.hazmat.primitives import serialization

from in_browser import Page
from installed import WEB_PORT, Program, Terminal, wait_until

BIN, WORK, PASSWORD_HASH, PASSWORD, ADDRESS = sys.argv[1:6]
PLAIN, RULE, UNKNOWN = "7891317202644", "7891317390495", "7895555123457"
CONSOLE = f"http://127.0.0.1:{WEB_PORT}/"
started = time.monotonic()
program = Program(BIN, WORK)


page = Page(program, WORK)
browser = page.browser
fail, expect, wait_page, by_id = page.fail, page.expect, page.wait, page.by_id


def text_of(element_id):
    return by_id(element_id).text


def rows_of(table_id):
    """A table's cells as the reader sees them, read at one moment: the page refreshes them."""
    return browser.execute_script(
        "return Array.from(document.querySelectorAll(`#${arguments[0]} tbody tr`),"
        " (row) => Array.from(row.cells, (cell) => cell.innerText));", table_id)


def shown_terminals():
    return [(row[0], row[1]) for row in rows_of("terminal-list")]


def in_page(script):
    """Runs an async script in the page, with its session, and gives what it returns."""
    return browser.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"(async () => {{ {script} }})().then(done, (e) => done(String(e)));")


def navigation_status():
    return browser.execute_script(
        "return performance.getEntriesByType('navigation')[0].responseStatus;")


def check_browser_log(when):
    """Statuses other than 2xx are the test's own checks; anything else severe is a fault."""
    errors = page.severe_log(["the server responded with a status of"])
    if errors:
        fail(f"the browser's log {when}:\n" + "\n".join(errors))


def sign_in(password):
    """Types the password into the login form and waits for the page that answers it."""
    browser.execute_script("window.answered = false")
    by_id("password").send_keys(password + Keys.ENTER)

    def answered():
        try:
            return browser.execute_script(
                "return window.answered === undefined && document.readyState === 'complete'")
        except WebDriverException:  # between the two pages
            return False

    wait_page("the answer to the login form", answered)


# --- on loopback, no password: the console at once
program.start(["--web", f"127.0.0.1:{WEB_PORT}"])
program.wait_for_web()
browser.get(CONSOLE)
wait_page("the console with no terminal", lambda: by_id("no-terminals").is_displayed())
expect("the database state", text_of("database"), "no ar")

# The list follows connects and disconnects.
first = Terminal(3, program, "127.0.0.4")
second = Terminal(8, program, "127.0.0.5")
wait_page("terminals 3 and 8 listed",
          lambda: shown_terminals() == [("3", "127.0.0.4"), ("8", "127.0.0.5")])
second.close()
wait_page("terminal 8 gone from the list", lambda: shown_terminals() == [("3", "127.0.0.4")])

# A configuration asked with the keyboard, edited, sent; a text too long refused beside it.
browser.find_element(By.CSS_SELECTOR, '#terminal-list tr[data-terminal="3"] button').send_keys(
    Keys.ENTER)
first.expect("GETCONFIG")
first.send("CONFIG 10.0.0.1\t10.0.0.50\t255.255.255.0\tPROMOÇÃO\tDE\tHOJE\tLOJA\t200")
wait_page("the reply in the boxes", lambda: by_id("config-server").get_attribute("value")
          == "10.0.0.1" and by_id("config-fields").is_enabled())
expect("the boxes", [by_id(f"config-{name}").get_attribute("value") for name in
                     ("client", "mask", "display-time", "text-0", "text-1", "text-2", "text-3")],
       ["10.0.0.50", "255.255.255.0", "200", "PROMOÇÃO", "DE", "HOJE", "LOJA"])
for name, value in (("text-0", "OFERTA"), ("text-3", "AÇOUGUE"), ("display-time", "15")):
    by_id(f"config-{name}").clear()
    by_id(f"config-{name}").send_keys(value)
by_id("config-display-time").send_keys(Keys.ENTER)
expect("SETCONFIG", first.expect("SETCONFIG"),
       "SETCONFIG 10.0.0.1\t10.0.0.50\t255.255.255.0\tOFERTA\tDE\tHOJE\tAÇOUGUE\t15")
wait_page("the sending said", lambda: text_of("config-message")
          == "Configuração enviada ao terminal 3.")
by_id("config-text-2").clear()
by_id("config-text-2").send_keys("X" * 22)
by_id("config-save").click()
wait_page("the long text refused beside its field",
          lambda: text_of("error-text-2") == "mais de 21 caracteres")
expect("the field marked", by_id("config-text-2").get_attribute("aria-invalid"), "true")
expect("no other field marked",
       [e.text for e in browser.find_elements(By.CSS_SELECTOR, ".field-error") if e.text],
       ["mais de 21 caracteres"])

# The discount table: chosen, the next answer follows it; reset, the default is back. A
# SETCONFIG for the refused text would come before these answers and fail them.
expect("the plain price", first.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")
wait_page("the default table in force",
          lambda: text_of("discount-in-force") == "padrão da filial: 1 — PADRÃO MATRIZ")
wait_page("the list of tables", lambda: by_id("discount-choice").is_enabled())
Select(by_id("discount-choice")).select_by_value("6")
by_id("discount-choose").click()
wait_page("table 6 in force", lambda: text_of("discount-in-force") == "6 — FUNCIONÁRIOS")
expect("the price under table 6", first.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t17,60")
by_id("discount-reset").send_keys(Keys.ENTER)
# Which table is the default is known again once a price has looked it up.
wait_page("the default table back",
          lambda: text_of("discount-in-force").startswith("padrão da filial"))
expect("the price again", first.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")

# The feed: the prices above, plain or through the rules, and the rules' explanation.
first.scan(RULE, "PRICE")


def feed_rows():
    return rows_of("scan-list")


wait_page("the rule's scan in the feed", lambda: feed_rows() and feed_rows()[0][2] == RULE)
newest = feed_rows()[0]
expect("the rule's scan", (newest[1], newest[3], newest[4], newest[5]),
       ("3", "Preço", "AZEITE EXTRA VIRGEM", "32,58"))
if not newest[6].startswith("regra\n") or "Desc. Automático" not in newest[6]:
    fail(f"the rule's path and explanation: {newest[6]!r}")
if not newest[7].endswith(" ms") or not newest[8].endswith(" ms"):
    fail(f"the wait and service times: {newest[7:]}")
expect("the three prices of the plain barcode, newest first",
       [(r[1:6], r[6].split("\n")[0]) for r in feed_rows() if r[2] == PLAIN],
       [(["3", PLAIN, "Preço", "ARROZ TIPO 1 5KG", price], path)
        for price, path in (("22,50", "simples"), ("17,60", "regra"), ("22,50", "simples"))])

# An unknown barcode scanned three times at two terminals: one line, count 3.
third = Terminal(9, program, "127.0.0.6")
for scanner in (first, third, first):
    scanner.scan(UNKNOWN, "NOTFOUND")


def unknown_rows():
    return [row[:3] for row in rows_of("unknown-list")]


wait_page("the unknown barcode counted", lambda: unknown_rows() == [[UNKNOWN, "3", "3, 9"]])
expect("the CSV link", by_id("unknown-csv").get_attribute("href"),
       CONSOLE + "api/unknown-barcodes.csv")
expect("the CSV", in_page(
    "const r = await fetch('/api/unknown-barcodes.csv');"
    "return [r.headers.get('Content-Type'), (await r.text()).split('\\r\\n')[1].slice(0, 17)];"),
    ["text/csv; charset=utf-8", f'"{UNKNOWN}",3'])
# A barcode is the terminal's text: shown as text, never taken as markup.
HOSTILE = "<img src=x onerror=alert(1)>"
third.scan(HOSTILE, "NOTFOUND")
wait_page("the hostile barcode shown as text",
          lambda: [UNKNOWN, HOSTILE] == sorted(row[0] for row in rows_of("unknown-list")))
expect("images in the page", browser.execute_script("return document.images.length"), 0)
wait_page("terminal 9's last scan", lambda: [(row[3].split("\n")[0], row[4])
                                             for row in rows_of("terminal-list") if row[0] == "9"]
          == [(HOSTILE, "Não encontrado")])

# The history: the scans above per hour in Chart.js's chart, the terminals over the days,
# terminal 8, which never scanned, marked; another range chosen, then today's again.
def chart_totals():
    return browser.execute_script(
        "const chart = Chart.getChart(document.getElementById('history-chart'));"
        "return chart ? chart.data.datasets.map((d) => [d.label, d.data.reduce((a, b) => a + b, 0)])"
        " : null;")


def show_history(first, last, wanted):
    """Chooses the days and asks again until the chart shows `wanted`: the history has the
    scans on disk within a second."""
    browser.execute_script("document.getElementById('history-from').value = arguments[0];"
                           "document.getElementById('history-to').value = arguments[1];",
                           first, last)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        by_id("history-show").click()
        time.sleep(0.3)
        if chart_totals() == wanted:
            return
    fail(f"the chart for {first} to {last}: {chart_totals()!r}, expected {wanted!r}")


today = time.strftime("%Y-%m-%d")
expect("the days shown at first", (by_id("history-from").get_attribute("value") <= today,
                                   by_id("history-to").get_attribute("value")), (True, today))
show_history(today, today, [["Com preço", 4], ["Não encontradas", 4], ["Com erro", 0],
                            ["Descartadas", 0]])
expect("the chart's canvas drawn", browser.execute_script(
    "const canvas = document.getElementById('history-chart');"
    "return canvas.width > 0 && canvas.height > 0;"), True)
history_terminals = {row[0]: (row[1], row[2], row[3], row[6])
                     for row in rows_of("history-terminals")}
expect("the terminals over the day",
       {n: history_terminals.get(n) for n in ("3", "8")},
       {"3": ("127.0.0.4", "6", "2", "normal"), "8": ("127.0.0.5", "0", "0", "sem leituras")})
expect("terminal 8 marked", browser.find_element(
    By.CSS_SELECTOR, '#history-terminals tr[data-terminal="8"]').get_attribute("class"),
    "attention")
expect("the CSV of the day", by_id("history-csv").get_attribute("href"),
       f"{CONSOLE}api/history/scans.csv?from={today}&to={today}")
show_history("2001-01-01", "2001-01-07", [["Com preço", 0], ["Não encontradas", 0],
                                          ["Com erro", 0], ["Descartadas", 0]])
wait_page("no terminal in 2001", lambda: by_id("no-history-terminals").is_displayed())
show_history(today, today, [["Com preço", 4], ["Não encontradas", 4], ["Com erro", 0],
                            ["Descartadas", 0]])
check_browser_log("on loopback")
first.close()
third.close()
program.stop()

# --- off loopback, with a password: HTTPS, the browser taking the key of the box's certificate
with open(os.path.join(BIN, "sistema_yor.ini"), "a", encoding="latin-1") as settings:
    settings.write(f"\n[Web]\nSenha={PASSWORD_HASH}\n")
state = os.path.join(WORK, "state")
program.start(["--web", f"{ADDRESS}:{WEB_PORT}"], {"STATE_DIRECTORY": state})
wait_until("the console over HTTPS", 10,
           lambda: "web console listening on" in program.log(), program)
with open(os.path.join(state, "console-tls.crt"), "rb") as pem:
    box_key = x509.load_pem_x509_certificate(pem.read()).public_key().public_bytes(
        serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
browser = page.restart(["--ignore-certificate-errors-spki-list="
                        + base64.b64encode(hashlib.sha256(box_key).digest()).decode()])
browser.get(f"http://{ADDRESS}:{WEB_PORT}/")
wait_page("the login form", lambda: browser.find_elements(By.ID, "password"))
expect("the page's address", browser.current_url, f"https://{ADDRESS}:{WEB_PORT}/")
sign_in(PASSWORD)
wait_page("the console after sign-in", lambda: text_of("database") == "no ar")
expect("the session cookie",
       [(c["name"], c["secure"], c["httpOnly"]) for c in browser.get_cookies()],
       [("precivox_session", True, True)])
expect("a change without the token", in_page(
    "return (await fetch('/api/discount-table', {method: 'DELETE'})).status;"), 403)
expect("the same change with it", in_page(
    "const status = await (await fetch('/api/status')).json();"
    "return (await fetch('/api/discount-table',"
    " {method: 'DELETE', headers: {'X-CSRF-Token': status.csrf}})).status;"), 200)
browser.find_element(By.CSS_SELECTOR, ".logout button").click()
wait_page("the login form after Sair", lambda: browser.find_elements(By.ID, "password"))
expect("the API after Sair", in_page("return (await fetch('/api/status')).status;"), 401)
for attempt in range(1, 6):
    sign_in("errada")
    expect(f"wrong password {attempt}", (navigation_status(), text_of("login-message")),
           (401, "Senha incorreta."))
sign_in(PASSWORD)
expect("the sixth attempt", (navigation_status(), text_of("login-message")),
       (429, "Muitas tentativas. Espere um minuto e tente de novo."))
check_browser_log("with a password")
program.stop()
print(f"console in the browser: terminals, configuration, discount table, feed, unknown "
      f"barcodes; over HTTPS: sign-in, token, throttling ({time.monotonic() - started:.1f} s)")
