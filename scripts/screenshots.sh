#!/usr/bin/env bash
# Pictures of the real program for the README: builds and installs Precivox, starts a
# private MariaDB server with the sample store, starts the program in its window on a
# virtual X display (Xvfb, with a window manager for the title bars), connects a
# few simulated terminals, works the window with xdotool and takes PNG pictures with
# ImageMagick's import into docs/screenshots/:
#
#   main-window.png     the window with the connected terminals listed
#   editing.png         a terminal's configuration read back, the boxes open for editing
#   discount-table.png  the discount table dialog with a marked row
#   console-desktop.png the web console in headless Chromium, 1280 pixels wide, after a few
#   console-phone.png   scans (a rule's price, an unknown barcode), and at a phone's width,
#   console-phone-history.png  the console's history there (Selenium), holding a made-up week
#   screen-phone-idle.png  the screen page as terminal 5 idle with its texts, on a phone held
#   screen-1080p-idle.png  upright and on a 1920x1080 screen, and showing a price there:
#   screen-phone.png, screen-1080p.png
#
#   scripts/screenshots.sh
#
# Everything runs inside a private network namespace that has only loopback, and the
# program's settings file always names 127.0.0.1 before it starts. The build folder is
# build/ unless PRECIVOX_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib/packages.sh
. scripts/lib/namespace.sh
SCREENSHOT_PACKAGES=(xvfb icewm xdotool imagemagick chromium chromium-l10n)
build=${PRECIVOX_BUILD_DIR:-build}

if [ -z "${PRECIVOX_SCREENSHOTS_INSIDE:-}" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
    cmake -S . -B "$build" -G Ninja >/dev/null
    cmake --build "$build" --target precivox precivox-terminal
    export PRECIVOX_SCREENSHOTS_INSIDE=1 PRECIVOX_BUILD_DIR=$build
    exec_in_private_network "$0"
fi
ip link set lo up

. scripts/lib/private-mariadb.sh
. scripts/lib/sample-store.sh
work=$(mktemp -d /tmp/precivox-screenshots.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    stop_private_mariadb
    rm -rf "$work"
}
trap cleanup EXIT
# Starts a command in the background and remembers it for the clean-up.
background() {
    "$@" &
    pids+=($!)
}

password=precivox-screenshots
start_private_mariadb "$work/mariadb" "$password"
load_sample_store "$password" gerente
cmake --install "$build" --prefix "$work/install" >/dev/null
bin=$work/install/bin
write_settings "$bin" "$password" gerente

export DISPLAY=:97
background Xvfb "$DISPLAY" -screen 0 1024x640x24 -dpi 96 -nolisten tcp
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
# A window manager that honours the windows' title bar hints, without compositing.
background icewm
sleep 1

# Prices as a Brazilian store writes them, in the console's feed; the history in $work.
history=$work/state/history.sqlite3
LANG=pt_BR.UTF-8 STATE_DIRECTORY=$work/state background "$bin/precivox" --listen 127.0.0.1:7510 \
    --screens 127.0.0.1:7590 2>"$work/precivox.log"
precivox_pid=$!
window=$(timeout 30 xdotool search --sync --name '^Precivox 1\.0\.0\.8$' | head -1)

# A simulated terminal stays connected while its standard input stays open: each has a FIFO
# that this script holds open and writes the barcodes it scans to.
declare -A scanner
terminal() {
    local fifo=$work/terminal-$1 fd
    mkfifo "$fifo"
    exec {fd}<>"$fifo"
    scanner[$1]=$fd
    "$bin/precivox-terminal" --port 7510 --number "$@" <"$fifo" >/dev/null &
    pids+=($!)
}
scan() { # terminal barcode
    echo "$2" >&"${scanner[$1]}"
    sleep 1.2
}
terminal 3 --client 192.168.0.53 --mask 255.255.255.0 --text1 "CONSULTE O PREÇO" \
    --text2 "AQUI" --time 5
terminal 7 --client 192.168.0.57 --mask 255.255.255.0 --text1 "BEM-VINDO" --time 8
terminal 12 --client 192.168.0.62 --mask 255.255.255.0 --text1 "OFERTAS DO DIA" --time 3
sleep 3

mkdir -p docs/screenshots
shoot() { # window file
    sleep 1.5
    import -frame -window "$1" "docs/screenshots/$2"
    echo "docs/screenshots/$2"
}
at() { # window x y: click at a point of the window's client area
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

xdotool windowactivate --sync "$window"
shoot "$window" main-window.png

# The last line, which the list keeps highlighted once all three came in together; then
# "Configuração": that terminal's reply fills the open boxes.
at "$window" 40 34
at "$window" 380 144
shoot "$window" editing.png

# "Selecionar Tabela" opens the dialog; mark the third table, leave the cursor below it.
at "$window" 352 27
dialog=$(timeout 30 xdotool search --sync --name '^Selecionar Tabela de Desconto$' | head -1)
xdotool windowactivate --sync "$dialog"
xdotool key Down Down F5 Down Down
shoot "$dialog" discount-table.png
xdotool key Escape
sleep 0.5

# The console, after scans of a plain price, a rule's price and an unknown barcode, over a
# history that holds the week before: the store's hours, terminal 12 connected on two days
# only and terminal 15 never scanning.
for _ in $(seq 50); do [ -e "$history" ] && break; sleep 0.1; done
/usr/bin/python3 - "$history" <<'PYTHON'
import datetime, random, sqlite3, sys
random.seed(7)
PRICED = [("7891317202644", "ARROZ TIPO 1 5KG", "22,50", "plain"),
          ("7891317519407", "FEIJÃO CARIOCA 1KG", "8,49", "plain"),
          ("7891317390495", "AZEITE EXTRA VIRGEM", "32,58", "rule"),
          ("7898001052844", "LEITE UHT INTEGRAL 1", "5,29", "plain"),
          ("7895755364810", "CERVEJA PILSEN LATA", "3,87", "rule")]
UNKNOWN = ["7895555123457"] * 4 + ["7891000055501"] * 2 + ["7896004004501", "7899999000017"]
PER_HOUR = {8: 6, 9: 10, 10: 14, 11: 20, 12: 22, 13: 15, 14: 12, 15: 12, 16: 14, 17: 20,
            18: 24, 19: 18, 20: 10, 21: 5}
database = sqlite3.connect(sys.argv[1], timeout=30)
now = datetime.datetime.now()
ms = lambda moment: int(moment.timestamp() * 1000)
scans, connections = [], []
for back in range(6, -1, -1):
    day = datetime.datetime.combine(now.date() - datetime.timedelta(days=back), datetime.time())
    terminals = [3, 7] + ([12] if back in (3, 4) else [])
    stays = [(number, 7.5, 22) for number in terminals] + ([(15, 9, 10)] if back < 3 else [])
    for number, first, last in stays:
        start = day + datetime.timedelta(hours=first)
        end = min(day + datetime.timedelta(hours=last), now - datetime.timedelta(minutes=5))
        if end > start:
            connections.append((number, "127.0.0.1", ms(start), ms(end)))
    for hour, count in PER_HOUR.items():
        for number in terminals:
            for _ in range(int(count * random.uniform(0.6, 1.3))):
                at = day + datetime.timedelta(hours=hour, seconds=random.uniform(0, 3600))
                if at >= now - datetime.timedelta(hours=1):
                    continue
                roll = random.random()
                if roll < 0.84:
                    barcode, description, price, path = random.choice(PRICED)
                    row = (barcode, "PRICE", description, price, path)
                elif roll < 0.95:
                    row = (random.choice(UNKNOWN), "NOTFOUND", "", "", "plain")
                elif roll < 0.98:
                    row = (random.choice(PRICED)[0], "ERROR", "", "", None)
                else:
                    row = (random.choice(PRICED)[0], "DROPPED", "", "", None)
                barcode, answer, description, price, path = row
                priced = answer not in ("ERROR", "DROPPED")
                scans.append((ms(at), number, "127.0.0.1", barcode.encode("latin-1"), answer,
                              description.encode("latin-1"), price.encode("latin-1"), path,
                              random.randint(1, 30) if answer != "DROPPED" else None,
                              random.randint(2, 40) if priced else None))
with database:
    database.executemany("INSERT INTO scans (at, terminal, address, barcode, barcode_cut, answer,"
                         " description, price, path, wait_ms, service_ms)"
                         " VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)", scans)
    database.executemany("INSERT INTO connections (number, address, registered_at, left_at)"
                         " VALUES (?, ?, ?, ?)", connections)
PYTHON
scan 3 7891317202644
scan 7 7891317390495
scan 12 7895555123457
scan 3 7891317519407
scan 7 7895555123457
scan 12 7894804197218
# The browser in the store's language: the date boxes write dates as it does.
export LANGUAGE=pt_BR LANG=pt_BR.UTF-8
console() { # width height file
    chromium --headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --disable-default-apps --user-data-dir="$work/chromium-$3" --hide-scrollbars \
        --lang=pt-BR --window-size="$1,$2" --virtual-time-budget=4000 \
        --screenshot="$root/docs/screenshots/$3" http://127.0.0.1:7580/ 2>/dev/null
    echo "docs/screenshots/$3"
}
console 1280 2100 console-desktop.png
console 390 844 console-phone.png
# Through Selenium: the history section alone, once its chart is drawn, at a phone's width;
# then the screen page as terminal 5, its texts set from the console, idle and showing a price.
/usr/bin/python3 - "$work/chromium-selenium" "$root/docs/screenshots" <<'PYTHON'
import json, sys, time, urllib.request
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--disable-default-apps", "--hide-scrollbars", "--lang=pt-BR",
             "--user-data-dir=" + sys.argv[1]):
    options.add_argument(flag)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

def measures(width, height, mobile):
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": width, "height": height, "deviceScaleFactor": 1,
                             "mobile": mobile})

def until(script, seconds=10):
    WebDriverWait(browser, seconds).until(lambda _: browser.execute_script("return " + script))

def console(method, path, body=None):
    csrf = json.load(urllib.request.urlopen("http://127.0.0.1:7580/api/status"))["csrf"]
    request = urllib.request.Request("http://127.0.0.1:7580" + path, method=method,
                                     data=json.dumps(body).encode() if body else None,
                                     headers={"Content-Type": "application/json",
                                              "X-CSRF-Token": csrf})
    return urllib.request.urlopen(request).status

SCREEN_IDLE = ("document.getElementById('status').hidden"
               " && !document.getElementById('idle').hidden")

def save(picture):
    browser.save_screenshot(f"{sys.argv[2]}/{picture}")
    print(f"docs/screenshots/{picture}")

def screen(width, height, mobile, barcode, picture):
    """Idle first, then showing the answer to `barcode`."""
    measures(width, height, mobile)
    time.sleep(0.5)
    save(f"{picture}-idle.png")
    ActionChains(browser).send_keys(barcode + Keys.ENTER).perform()
    until("document.body.className === 'price'")
    time.sleep(0.5)
    save(f"{picture}.png")
    browser.refresh()  # idle again at once
    until(SCREEN_IDLE)

try:
    # A phone's width, and tall enough for the whole section.
    measures(390, 2400, True)
    browser.get("http://127.0.0.1:7580/")
    until("document.querySelectorAll('#history-terminals tbody tr').length > 0"
          " && !!Chart.getChart(document.getElementById('history-chart'))", 30)
    browser.find_element(By.ID, "history").screenshot(
        f"{sys.argv[2]}/console-phone-history.png")
    print("docs/screenshots/console-phone-history.png")

    browser.get("http://127.0.0.1:7590/?terminal=5")
    until(SCREEN_IDLE)
    time.sleep(1)
    console("POST", "/api/terminals/5/config",
            {"server": "127.0.0.1", "client": "", "mask": "", "display_time": 60,
             "texts": ["CONSULTE O PREÇO", "AQUI", "", ""]})
    time.sleep(1)
    screen(390, 844, True, "7891317390495", "screen-phone")
    screen(1920, 1080, False, "7891317202644", "screen-1080p")
finally:
    browser.quit()
PYTHON

xdotool windowactivate --sync "$window"
xdotool key Escape
wait "$precivox_pid" || true
