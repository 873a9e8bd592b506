"""What the checks in headless Chromium share: the browser under Selenium, ended with the
test however it ends, and failures that show the page they happened on."""
import atexit
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Headless as root, and no connection of the browser's own anywhere.
CHROMIUM_FLAGS = ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-default-apps",
                  "--window-size=1280,900"]


class Page:
    """One Chromium at a time, its profile in WORK, for the checks of `program`."""

    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.browser = None
        self.restart()
        atexit.register(self.quit)

    def restart(self, flags=()):
        """Another Chromium, with `flags` beside the usual ones; gives its driver."""
        self.quit()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in (*CHROMIUM_FLAGS, *flags):
            options.add_argument(flag)
        options.add_argument("--user-data-dir=" + tempfile.mkdtemp(dir=self.work,
                                                                   prefix="chromium."))
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                        options=options)
        return self.browser

    def quit(self):
        if self.browser is not None:
            try:
                self.browser.quit()
            except Exception:
                pass
            self.browser = None

    def fail(self, message):
        try:
            page = self.browser.find_element(By.TAG_NAME, "body").text
        except Exception as error:  # the page itself may be what failed
            page = f"(no page: {error})"
        print("--- the page:\n" + page, file=sys.stderr)
        self.program.fail(message)

    def expect(self, what, got, wanted):
        if got != wanted:
            self.fail(f"{what}: got {got!r}, expected {wanted!r}")

    def wait(self, what, condition, seconds=10):
        try:
            return WebDriverWait(self.browser, seconds, poll_frequency=0.05).until(
                lambda _: condition())
        except TimeoutException:
            self.fail(f"{what}: not within {seconds} s")

    def by_id(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def severe_log(self, expected):
        """The browser's severe log entries since last asked, but those holding a text of
        `expected`."""
        return [entry["message"] for entry in self.browser.get_log("browser")
                if entry["level"] == "SEVERE"
                and not any(text in entry["message"] for text in expected)]
