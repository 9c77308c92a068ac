#!/usr/bin/env python3
"""The vendor's desk in a real browser: Debian's chromium, headless, driven by selenium, against a
service on loopback with a certificate made here. An agent signs in, finds a request sent with
vltransfer --internet, reads it, assigns it, notes it and answers it from a canned reply; the
installation fetches that reply without the note. Markup in the request never runs, another
vendor's agent sees none of it, the keyboard alone reaches every control, axe-core reports no
violation on any page, and each page is photographed wide and narrow.
  desk_browser_test.py SERVICE VLTRANSFER VLPKG SCREENSHOT_DIR AXE_MIN_JS
Exits 77 (skipped) where chromium, chromedriver or selenium is missing."""

import os
import shutil
import sys
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("selenium is not installed: skipped")
    sys.exit(77)

import desk_fixture
from desk_fixture import HOSTILE, HOSTILE_COMPANY, PASSWORDS

ARGS = sys.argv[1:4]
SHOTS, AXE = sys.argv[4:6]
del sys.argv[1:6]
CHROMIUM, DRIVER = shutil.which("chromium"), shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("chromium or chromedriver is not installed: skipped")
    sys.exit(77)

# What the keyboard must reach: every control, as the browser counts focusable ones.
FOCUSABLE = ("a[href], button, input:not([type=hidden]), select, textarea, summary, "
             "[tabindex]:not([tabindex='-1'])")
WIDTHS = {"wide": (1280, 800), "narrow": (390, 800)}


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                # The test's own CA is not in the browser's store; the server is on loopback.
                "--ignore-certificate-errors", "--window-size=1280,800", "--lang=en-US",
                "--no-first-run", "--disable-extensions", "--disable-background-networking"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(30)
    return driver


class DeskBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SHOTS, exist_ok=True)
        cls.desk = desk_fixture.Desk(*ARGS)
        cls.conf7 = cls.desk.send("ada_pc", 7, HOSTILE, "Lovelace", HOSTILE_COMPANY, "NetWidget",
                                  "Dear Northwind,\r\nit fails. <script>document.title='x'"
                                  "</script>\r\n", attachment=("netwidget.log", b"log\n" * 40))
        cls.conf8 = cls.desk.send("bob_pc", 8, "Bea", "Bauer", "Acme", "Gizmo", "Dear vendor 8.\r\n")
        cls.base = f"https://127.0.0.1:{cls.desk.port}"
        # axe-core comes from npm (scripts/setup); where the registry could not be reached the
        # accessibility rules are skipped, said once, and everything else still runs.
        cls.axe_source = None
        if os.path.exists(AXE):
            with open(AXE) as f:
                cls.axe_source = f.read()
        else:
            print(f"axe-core not found at {AXE}: the accessibility rules are not checked",
                  file=sys.stderr)
        cls.driver = browser()
        cls.driver.set_script_timeout(30)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.desk.close()

    def open(self, path):
        self.driver.get(self.base + path)
        WebDriverWait(self.driver, 20).until(lambda d: self.h1())

    def h1(self):
        # Read in one step, so that a page going away between finding and reading is no error.
        return self.driver.execute_script(
            "const h = document.querySelector('h1'); return h ? h.textContent : ''")

    def sign_in(self, name):
        self.open("/")
        self.driver.find_element(By.ID, "name").send_keys(name)
        self.driver.find_element(By.ID, "password").send_keys(PASSWORDS[name])
        self.driver.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
        WebDriverWait(self.driver, 20).until(lambda d: self.h1() == "Inbox")

    def sign_out(self):
        self.driver.find_element(By.CSS_SELECTOR, "form.signout button").click()
        WebDriverWait(self.driver, 20).until(lambda d: self.h1() == "Sign in")

    def shoot(self, name):
        self.assert_accessible()
        self.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
        for width, (w, h) in WIDTHS.items():
            self.driver.set_window_size(w, h)
            self.driver.save_screenshot(os.path.join(SHOTS, f"{name}-{width}.png"))
        self.driver.set_window_size(*WIDTHS["wide"])

    def assert_nothing_ran(self):
        d = self.driver
        self.assertNotIn("pwned", d.title)
        self.assertEqual(d.execute_script("return document.scripts.length"), 0)
        self.assertEqual(d.execute_script("return document.images.length"), 0)

    def assert_accessible(self):
        """axe-core's rules on the page as it stands (the driver's scripts are not page script:
        the page's policy does not apply to them)."""
        if self.axe_source is None:
            return
        d = self.driver
        d.execute_script(self.axe_source)
        violations = d.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document).then(r => done(r.violations.map(v => v.id + ' (' + v.impact + '): '"
            " + v.nodes.map(n => n.target.join(' ')).join(', '))), e => done(['axe: ' + e]));")
        self.assertEqual(violations, [], self.h1())

    def assert_keyboard_reaches_everything(self):
        d = self.driver
        total = d.execute_script(
            "const all = [...document.querySelectorAll(arguments[0])]"
            ".filter(e => e.checkVisibility());"
            "all.forEach((e, i) => e.dataset.k = i); return all.length;", FOCUSABLE)
        d.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
        body = d.find_element(By.TAG_NAME, "body")
        body.send_keys("")  # the page has the focus, at its start
        reached = set()
        for _ in range(total + 3):
            webdriver.ActionChains(d).send_keys(Keys.TAB).perform()
            k = d.execute_script("return document.activeElement.dataset.k")
            if k is not None:
                reached.add(int(k))
        missing = d.execute_script(
            "return [...document.querySelectorAll('[data-k]')]"
            ".filter(e => !arguments[0].includes(+e.dataset.k)).map(e => e.outerHTML.slice(0, 80))",
            sorted(reached))
        self.assertEqual(missing, [], f"{self.h1()}: not reached by Tab")

    def test_a_day_at_the_desk(self):
        d = self.driver
        self.open("/")
        self.assert_keyboard_reaches_everything()
        self.shoot("sign-in")
        self.sign_in("ada")
        self.assert_nothing_ran()
        self.assertNotIn(self.conf8, d.page_source)
        self.assert_keyboard_reaches_everything()
        self.shoot("inbox")

        # The search finds it by the sender's name.
        d.find_element(By.ID, "q").send_keys("lovelace")
        d.find_element(By.CSS_SELECTOR, "form.filters button").click()
        WebDriverWait(d, 20).until(lambda d: "q=lovelace" in d.current_url)
        d.find_element(By.LINK_TEXT, self.conf7).click()
        WebDriverWait(d, 20).until(lambda d: self.h1() == "Request " + self.conf7)
        self.assert_nothing_ran()
        self.assertIn("<script>document.title", d.find_element(By.TAG_NAME, "main").text)
        self.assert_keyboard_reaches_everything()
        self.shoot("request")

        Select(d.find_element(By.ID, "agent")).select_by_visible_text("ada")
        d.find_element(By.CSS_SELECTOR, "form[aria-label=Assign] button").click()
        WebDriverWait(d, 20).until(lambda d: d.execute_script(
            "const dd = [...document.querySelectorAll('dt')].find(e => e.textContent == "
            "'Assigned to'); return dd ? dd.nextElementSibling.textContent : ''") == "ada")
        note = "Internal only: goodwill credit approved"
        d.find_element(By.ID, "note").send_keys(note)
        d.find_element(By.CSS_SELECTOR, "form[aria-label='Add a note'] button").click()
        WebDriverWait(d, 20).until(lambda d: note in d.page_source)

        self.open("/canned")
        Select(d.find_element(By.ID, "vendor")).select_by_visible_text("7")
        d.find_element(By.ID, "title").send_keys("Driver update")
        d.find_element(By.ID, "body").send_keys("Hello {name}, about {confirmation}: update the "
                                                "{product} driver.")
        d.find_element(By.CSS_SELECTOR, "form[aria-label='New canned reply'] button").click()
        WebDriverWait(d, 20).until(lambda d: "Driver update (vendor 7)" in d.page_source)
        self.assert_keyboard_reaches_everything()
        self.shoot("canned")

        self.open("/request/" + self.conf7)
        Select(d.find_element(By.ID, "canned")).select_by_visible_text("Driver update")
        d.find_element(By.CSS_SELECTOR, "form[aria-label='Start from a canned reply'] button").click()
        WebDriverWait(d, 20).until(lambda d: "canned=" in d.current_url)
        text = d.find_element(By.ID, "reply-text").get_attribute("value")
        self.assertIn(f"about {self.conf7}: update the NetWidget driver.", text)
        Select(d.find_element(By.ID, "reply-status")).select_by_visible_text("closed")
        d.find_element(By.CSS_SELECTOR, "form[aria-label='Post a reply'] button").click()
        WebDriverWait(d, 20).until(lambda d: "waiting to be fetched" in d.page_source)

        reply = self.desk.fetch_reply("ada_pc", self.conf7, 7)
        self.assertIsNotNone(reply)
        self.assertNotIn(b"goodwill", reply)
        self.open("/request/" + self.conf7)
        self.assertIn("fetched", d.find_element(By.CSS_SELECTOR, ".reply").text)

        for path, name in (("/users", "users"), ("/audit", "audit"), ("/updates", "updates")):
            self.open(path)
            self.assert_nothing_ran()
            self.assert_keyboard_reaches_everything()
            self.shoot(name)
        self.sign_out()

        # Another vendor's agent, by the exact addresses.
        self.sign_in("bob")
        self.assertNotIn(self.conf7, d.page_source)
        for path in ("/request/" + self.conf7, "/request/" + self.conf7 + "/file/a1"):
            self.open(path)
            self.assertEqual(self.h1(), "Not found")
            self.assertNotIn("Lovelace", d.page_source)
            self.assertNotIn("goodwill", d.page_source)
        self.shoot("not-found")
        self.sign_out()


if __name__ == "__main__":
    unittest.main(verbosity=2)
