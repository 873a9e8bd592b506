"""The screen page in headless Chromium, driven by Selenium, against the installed program: the
number asked by a form and remembered, a scanner typing wherever the page was touched, the
answers the terminal port gives, the display time and the idle texts in turn, the
configuration asked and sent through the console and kept over a reload, a number in use
told and taken once free, the connection lost and found again, and no scrolling from a
phone held upright to a 1080p screen. The browser's log must stay free of errors other than
the refused connections while the program is down. Run by screens_browser.sh inside the test
namespace.

usage: screens_browser.py BIN WORK"""
import sys
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from in_browser import Page
from installed import WEB_PORT, Http, Program, Terminal, listens, wait_until

BIN, WORK = sys.argv[1:3]
SCREENS_PORT = 17591
SCREEN = f"http://127.0.0.1:{SCREENS_PORT}/"
PLAIN, UNKNOWN = "7891317202644", "7895555123457"
program = Program(BIN, WORK)
ARGUMENTS = ["--web", f"127.0.0.1:{WEB_PORT}", "--screens", f"127.0.0.1:{SCREENS_PORT}"]
page = Page(program, WORK)
browser = page.browser
fail, expect, wait_page, by_id = page.fail, page.expect, page.wait, page.by_id


def shown(element_id):
    return by_id(element_id).is_displayed()


def screen_text():
    """What the screen shows: the idle texts or the answer, as lines."""
    section = "idle" if shown("idle") else "answer"
    return [line for line in by_id(section).text.split("\n") if line]


def scanner_types(barcode):
    """A scanner that types: keys to whatever has the focus, then Enter."""
    ActionChains(browser).send_keys(barcode + Keys.ENTER).perform()


console = Http()
console_api = console.api


def listed():
    return [(t["number"], t["address"]) for t in console_api("GET", "/api/terminals")[1]]


def check_browser_log(when):
    """Refused connections while the program is down and the browser's own icon (not a screen's
    path: 404) are expected; anything else severe is a fault (a blocked script or style, a
    script error)."""
    errors = page.severe_log(["WebSocket connection to", "/favicon.ico - Failed to load resource"])
    if errors:
        fail(f"the browser's log {when}:\n" + "\n".join(errors))


def start_program():
    program.start(ARGUMENTS)
    program.wait_for_web()
    wait_until("the screens listener", 10, lambda: listens(SCREENS_PORT), program)


start_program()
port_terminal = Terminal(31, program)
plain_answer = port_terminal.scan(PLAIN, "PRICE ").removeprefix("PRICE ").split("\t")

# --- no number in the address: a form, a wrong number refused on the page
browser.get(SCREEN)
wait_page("the number's form", lambda: shown("setup"))
by_id("number").send_keys("0" + Keys.ENTER)
wait_page("a wrong number told", lambda: shown("setup-message"))
expect("the wrong number's message", by_id("setup-message").text,
       "Digite um número de 1 a 2147483647.")
by_id("number").clear()
by_id("number").send_keys("21" + Keys.ENTER)
wait_page("the idle screen", lambda: screen_text() == ["Consulte o preço aqui"])
wait_until("the screen listed in the console", 5, lambda: (21, "127.0.0.1") in listed(), program)

# --- a scanner types wherever the page was touched; the answers are the terminal port's
by_id("idle").click()
expect("the focus after a touch", browser.switch_to.active_element.get_attribute("id"), "barcode")
# A tablet's on-screen keyboard stays closed for the scanner, and opens for a touch on the field.
expect("the keyboard after a touch elsewhere", by_id("barcode").get_property("inputMode"), "none")
scanner_types(PLAIN)
wait_page("the price", lambda: screen_text() == plain_answer)
by_id("price").click()
scanner_types(UNKNOWN)
wait_page("a barcode not found", lambda: screen_text() == ["Produto não encontrado"])
by_id("barcode").click()
expect("the keyboard after a touch on the field", by_id("barcode").get_property("inputMode"),
       "text")
by_id("barcode").send_keys(PLAIN)
by_id("manual").find_element(By.TAG_NAME, "button").click()
wait_page("a barcode typed by hand", lambda: screen_text() == plain_answer)
expect("the keyboard after the barcode typed by hand", by_id("barcode").get_property("inputMode"),
       "none")

# --- the configuration: new texts at once, in turn every display time, answers shown as long
configuration = {"server": "10.0.0.1", "client": "192.168.0.80", "mask": "255.255.255.0",
                 "texts": ["OFERTAS", "DO DIA", "PÃO", "QUENTE"], "display_time": 1}
expect("the configuration sent", console_api("POST", "/api/terminals/21/config",
                                             configuration)[0], 202)
# The answer on screen keeps the display time it was shown with (5 s).
wait_page("the idle screen with the new texts",
          lambda: screen_text() in (["OFERTAS", "DO DIA"], ["PÃO", "QUENTE"]), 8)
wait_page("texts 3 and 4 in turn", lambda: screen_text() == ["PÃO", "QUENTE"], 3)
wait_page("texts 1 and 2 again", lambda: screen_text() == ["OFERTAS", "DO DIA"], 3)
scanner_types(UNKNOWN)
wait_page("an answer", lambda: shown("answer"))
answered = time.monotonic()
wait_page("the idle screen back", lambda: shown("idle"), 5)
if time.monotonic() - answered < 0.5:
    fail("the answer went before its display time of 1 s")

expect("the configuration asked", console_api("POST", "/api/terminals/21/config/request")[0], 202)
wait_until("the screen's configuration", 5,
           lambda: console_api("GET", "/api/terminals/21/config")[0] == 200, program)
reply = console_api("GET", "/api/terminals/21/config")[1]
reply.pop("received_at")
expect("the screen's configuration", reply, {**configuration, "server": "127.0.0.1"})

# --- a reload: the number and the configuration kept in the browser
browser.refresh()
wait_page("the kept texts after a reload",
          lambda: screen_text() in (["OFERTAS", "DO DIA"], ["PÃO", "QUENTE"]))
wait_until("the screen back in the console", 5, lambda: (21, "127.0.0.1") in listed(), program)

# --- a number in use elsewhere: told, and taken once it is free
elsewhere = Terminal(22, program, source="127.0.0.2")
browser.get(SCREEN + "?terminal=22")
wait_page("the refusal", lambda: shown("status"))
expect("the refusal", by_id("status").text, "O terminal 22 já está conectado em outro aparelho.")
expect("the way to another number", shown("change-number"), True)
elsewhere.close()
wait_page("the number taken once free", lambda: not shown("status"), 15)
wait_until("screen 22 in the console", 5, lambda: (22, "127.0.0.1") in listed(), program)

# --- the connection lost: told on screen, scans answered there, found again by itself
program.stop()
wait_page("the lost connection told", lambda: shown("status"))
expect("the lost connection", by_id("status").text,
       "Sem conexão com o servidor. Tentando de novo…")
scanner_types(PLAIN)
wait_page("a scan without connection", lambda: screen_text() == ["Sem conexão"])
time.sleep(12)  # the pauses between tries grow to their longest
start_program()
lost_until = time.monotonic()
wait_page("the connection found again", lambda: not shown("status"), 15)
print(f"found again {time.monotonic() - lost_until:.1f} s after the program came back")
wait_until("screen 22 in the console again", 5, lambda: (22, "127.0.0.1") in listed(), program)
scanner_types(PLAIN)
wait_page("a price after the reconnection", lambda: screen_text() == plain_answer)
check_browser_log("after the scans")

# --- readable without scrolling, from a phone held upright to a 1080p screen
console_api("POST", "/api/terminals/22/config",
            {**configuration, "texts": ["CONSULTE AQUI O PREÇO", "DOS NOSSOS PRODUTOS", "", ""],
             "display_time": 30})
for width, height, mobile in ((360, 640, True), (390, 844, True), (1920, 1080, False)):
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": width, "height": height, "deviceScaleFactor": 1,
                             "mobile": mobile})
    for barcode in (PLAIN, UNKNOWN):
        scanner_types(barcode)
        wait_page(f"the answer at {width}x{height}", lambda: shown("answer") and shown("description"))
        fits = browser.execute_script(
            "const page = document.documentElement;"
            "return page.scrollHeight <= page.clientHeight && page.scrollWidth <= page.clientWidth"
            " && ['answer', 'manual'].every((id) => {"
            "  const box = document.getElementById(id).getBoundingClientRect();"
            "  return box.top >= 0 && box.bottom <= innerHeight; });")
        expect(f"{barcode}'s answer fits {width}x{height}", fits, True)
check_browser_log("at the end")

program.stop()
print("screen page: the number's form and its memory, a scanner typing after a touch, answers "
      "as the terminal port's, the display time and idle texts in turn, the configuration both "
      "ways and over a reload, a number in use, the connection lost and found again, no "
      "scrolling from 360x640 to 1920x1080")
