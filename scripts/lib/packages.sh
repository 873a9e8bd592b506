# Installs the Debian packages that are missing, when run as root; otherwise names them.
# usage: ensure_packages pkg...
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "Installing ${missing[*]}" >&2
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; then
        apt-get update -q >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
    fi
}

# What building and testing Precivox needs.
# Debian's qt6-httpserver-dev does not pull in qt6-websockets-dev, which its CMake package
# requires. libssl-dev: libcrypto, which makes the console's certificate (Qt's TLS itself is
# a plugin of libqt6network6).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libmariadb-dev libasio-dev
    googletest libgtest-dev qt6-httpserver-dev qt6-websockets-dev libsystemd-dev libsqlite3-dev
    libssl-dev)
# What the demo runs: the private database server, the namespace; the chart library the
# console's history is drawn with.
RUN_PACKAGES=(mariadb-server mariadb-client iproute2 util-linux libjs-chart.js)
# dpkg-dev: cpack's dependency list (dpkg-shlibdeps); init-system-helpers: deb-systemd-helper,
# which the package's scripts call and its tests run in a folder.
# systemd: systemd-analyze, which checks the unit. python3, xvfb, xauth, xdotool: the
# start-up cases of the installed program, its window among them, on a virtual display.
# python3-prometheus-client: reads /metrics back. chromium, chromium-driver, python3-selenium:
# the console's page in a real browser, headless (and its screenshots). prometheus: its
# promtool checks the shipped alert rules and the dashboard's queries (no Prometheus runs);
# python3-yaml reads the rules. python3-cryptography: the store's own certificates for the
# console over HTTPS, and broken ones. python3-websocket: a screen's WebSocket client.
TEST_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev init-system-helpers systemd python3 xvfb xauth xdotool
    python3-prometheus-client chromium chromium-driver python3-selenium prometheus python3-yaml
    python3-cryptography python3-websocket)
# The fuzz targets: clang, and libFuzzer with clang's sanitizer run-times.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
