"""The panel's web page in a real headless Chromium, against a live host around the built plug-in.

Each test starts its own live host with --web in a fresh state folder and opens the page in a
browser shared by the tests of a class. Every test saves a screenshot.

Run: python3 tests/web_ui/test_web_page.py --host build/normal/tools/filespanel-host
(Debian's python3 with python3-selenium; another python3 first on the PATH hands over to it.)
With --docs-screenshots docs/screenshots the state tests write the pictures the README shows.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

try:
    from selenium import webdriver
except ImportError:
    # A python3 of its own (pyenv, a virtual environment) first on the PATH lacks Debian's
    # python3-selenium: the system's python3 runs the tests instead.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists(
            "/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PUBLIC_CLOUD = "00000000-0000-0000-0000-000000000000"
HOST = None
SCREENSHOTS = None
DOCS_SCREENSHOTS = None
# Roles a person acts on or is told something by: each must have a name a screen reader reads.
NAMED_ROLES = {"button", "link", "textbox", "checkbox", "radio", "combobox", "listbox", "menuitem",
               "progressbar", "dialog", "alertdialog", "img", "switch", "slider", "spinbutton",
               "searchbox", "tab", "option"}
HOSTILE = "<img src=x onerror=\"window.__ran=1\">&amp; \"q\" 'a' <script>window.__ran=2</script>"
# A file name cannot hold "/", so its markup runs through attributes alone.
HOSTILE_FILE = "<img src=x onerror=\"window.__ran=1\">&amp; \"q\" 'a' <svg onload=\"window.__ran=2\">"


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


class LiveWebHost:
    """A live host with its web page, in a temporary state folder."""

    def __init__(self, *options):
        self.state = tempfile.mkdtemp(prefix="web-ui-")
        # The desktop's opener is a stand-in that writes down what it was asked to open.
        self.opened_file = os.path.join(self.state, "opened.txt")
        opener = os.path.join(self.state, "opener.sh")
        with open(opener, "w") as script:
            script.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_file)
        os.chmod(opener, 0o755)
        environment = dict(os.environ, FILESPANEL_OPENER=opener)
        self.process = subprocess.Popen(
            [HOST, "--live", "--web", "--state", self.state, *options], env=environment,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.address = None
        deadline = time.time() + 20
        while time.time() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            found = re.search(r"web page: (\S+)", line)
            if found:
                self.address = found.group(1)
                break
        if not self.address:
            self.close()
            raise RuntimeError("the live host printed no web address")
        # The host keeps printing its console lines; they are read off so it never blocks on a
        # full pipe.
        self.output = []
        self.reader = threading.Thread(target=lambda: self.output.extend(self.process.stdout),
                                       daemon=True)
        self.reader.start()

    def command(self, line):
        """Sends one of the live host's line commands."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                self.process.wait(timeout=15)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        if hasattr(self, "reader"):
            self.reader.join(timeout=5)
        shutil.rmtree(self.state, ignore_errors=True)

    def wrong_texts(self):
        """The texts shown to a person that did not read whole, as the live host reported them:
        a marker left in, a bare "#", or "1 minutes" and the like."""
        return [line.strip() for line in self.output if "wrong text shown:" in line]

    def opened(self):
        """What the desktop's opener was asked to open, in order."""
        if not os.path.exists(self.opened_file):
            return []
        with open(self.opened_file) as lines:
            return lines.read().splitlines()

    @property
    def home(self):
        return os.path.join(self.state, "home")


class PageTest(unittest.TestCase):
    browser = None
    host_options = ()

    @classmethod
    def setUpClass(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1200,800", "--no-first-run", "--disable-extensions"):
            options.add_argument(flag)
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.set_script_timeout(20)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.browser.set_window_size(1400, 900)
        self.host = LiveWebHost(*self.host_options)
        self.browser.get(self.host.address)
        self.wait_for(lambda: self.text("connection") == "connected", "the event stream")

    def tearDown(self):
        if SCREENSHOTS:
            os.makedirs(SCREENSHOTS, exist_ok=True)
            self.browser.save_screenshot(os.path.join(SCREENSHOTS, self._testMethodName + ".png"))
        self.browser.get("about:blank")  # the page's end sends "OnUIQuit" while the host runs
        self.host.close()
        # Whatever a test did, every text it made the page show read whole.
        self.assertEqual(self.host.wrong_texts(), [])

    # ---- helpers ----------------------------------------------------------------------------

    def wait_for(self, condition, what, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        self.fail("timed out waiting for " + what)

    def el(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.el(element_id).text

    def shown(self, element_id):
        return self.el(element_id).is_displayed()

    def click(self, element_id):
        self.wait_for(lambda: self.shown(element_id), element_id + " to show")
        self.el(element_id).click()

    def post(self, **fields):
        return self.browser.execute_script(
            "return post(arguments[0]).then(r => r.status)", fields)

    def events(self, category=None, name=None):
        """The host's events so far, read from a fresh event stream."""
        script = """
          const done = arguments[arguments.length - 1];
          const got = [];
          const stream = new EventSource('events?token=' + encodeURIComponent(token));
          let quiet = null;
          const finish = () => { stream.close(); done(got); };
          stream.onmessage = (m) => { got.push(JSON.parse(m.data));
            clearTimeout(quiet); quiet = setTimeout(finish, 150); };
          quiet = setTimeout(finish, 600);
        """
        found = self.browser.execute_async_script(script)
        return [e for e in found if (category is None or e["category"] == category)
                and (name is None or e["name"] == name)]

    def wait_event(self, category, name, what, timeout=15, where=lambda e: True):
        return self.wait_for(
            lambda: next((e for e in self.events(category, name) if where(e)), None), what, timeout)

    def sign_in(self, private_clouds=()):
        for box in self.browser.find_elements(By.CSS_SELECTOR, ".privateCloud"):
            if (box.get_attribute("value") in private_clouds) != box.is_selected():
                box.click()
        self.click("signIn")
        if private_clouds:
            self.click("showPanel")
            return
        self.click("showPanel")  # the container shows the panel, as when the person opens it
        self.wait_for(lambda: self.shown("syncScreen"), "the synced view")

    def problems_for_assistive_technology(self):
        """What the browser's own accessibility tree and the keyboard would trip over."""
        problems = []
        tree = self.browser.execute_cdp_cmd("Accessibility.getFullAXTree", {})
        for node in tree["nodes"]:
            if node.get("ignored"):
                continue
            role = node.get("role", {}).get("value", "")
            name = str(node.get("name", {}).get("value", "")).strip()
            if role in NAMED_ROLES and not name:
                described = self.browser.execute_cdp_cmd(
                    "DOM.describeNode", {"backendNodeId": node["backendDOMNodeId"]})["node"]
                attributes = described.get("attributes", [])
                problems.append("a %s without a name: <%s %s>" % (
                    role, described.get("localName"), " ".join(attributes)))
        # Every control that shows can be reached with the keyboard, and none is hidden from a
        # screen reader while a person can still focus it.
        problems += self.browser.execute_script("""
          const out = [];
          for (const c of document.querySelectorAll('button, a[href], input, select, textarea, summary')) {
            if (!c.offsetParent && c.tagName !== 'SUMMARY') continue;
            if (c.tabIndex < 0 && !c.disabled) out.push('not reachable by keyboard: ' + (c.id || c.outerHTML.slice(0, 60)));
            if (c.closest('[aria-hidden="true"]')) out.push('focusable but hidden from screen readers: ' + c.id);
          }
          return out;""")
        return problems

    def hide_the_temporary_home(self):
        """The documentation's pictures show the test's temporary home as "~", as a person's own
        home would read, so no folder of the machine that took them ends up in the docs."""
        self.browser.execute_script("""
          const [home, shown] = arguments;
          const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          for (let node = walk.nextNode(); node; node = walk.nextNode()) {
            if (node.nodeValue.includes(home)) node.nodeValue = node.nodeValue.split(home).join(shown);
          }""", self.host.home, "~")

    def capture(self, name, widths=(1400,), dark=False):
        """Checks what is shown for assistive technology, then saves its picture at each width."""
        self.assertEqual(self.problems_for_assistive_technology(), [], name)
        folder = DOCS_SCREENSHOTS or SCREENSHOTS
        if dark:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            for width in widths:
                self.browser.set_window_size(width, 900)
                time.sleep(0.3)  # the layout settles at the new width
                self.assertEqual(self.browser.execute_script(
                    "return document.documentElement.scrollWidth <= window.innerWidth"), True,
                    "%s scrolls sideways at %d px" % (name, width))
                if folder:
                    os.makedirs(folder, exist_ok=True)
                if DOCS_SCREENSHOTS:
                    self.hide_the_temporary_home()
                    suffix = ("-dark" if dark else "") + ("" if width == 1400 else "-%d" % width)
                    self.browser.save_screenshot(os.path.join(folder, name + suffix + ".png"))
        finally:
            self.browser.set_window_size(1400, 900)
            if dark:
                self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def view_state(self):
        view = self.events("ui", "UPDATE_VIEW")
        found = re.search(r"<currentViewState>(\w+)<", view[-1]["data"]) if view else None
        return found.group(1) if found else ""

    def nothing_ran(self):
        self.assertIsNone(self.browser.execute_script("return window.__ran"))
        self.assertEqual(
            self.browser.execute_script(
                "return document.querySelectorAll("
                "'main img, main script, main svg:not([aria-hidden=\"true\"])').length"), 0)

    def sync_folder(self):
        """The public cloud's sync folder, as the preference page shows where it lies."""
        self.click("openPrefs")
        self.wait_for(lambda: self.text("syncLocation"), "the sync location")
        location = self.text("syncLocation")
        self.click("closePrefs")
        folders = [os.path.join(location, n) for n in os.listdir(location)
                   if os.path.isdir(os.path.join(location, n))]
        self.assertTrue(folders, "no sync folder under " + location)
        return location, folders


class SyncViewTest(PageTest):
    def test_sign_in_shows_the_synced_view_with_its_quota_bar(self):
        self.assertTrue(self.shown("uiStopped") is False or self.wait_for(
            lambda: not self.shown("uiStopped"), "the UI to start"))
        self.wait_event("delivery", "Init", "the page's Init", where=lambda e: e["source"] == "FilesPanel_UI")
        # The engine gives the cloud four times the welcome file it holds, so a quarter is used.
        self.host.command("engine quota 192")
        self.sign_in()
        self.wait_for(lambda: self.view_state() == "FA_STATE_SYNCED", "the synced view")
        # The status line is the one the last view carried.
        sent = re.search(r"<statusText>([^<]*)<", self.events("ui", "UPDATE_VIEW")[-1]["data"])
        self.wait_for(lambda: self.text("statusText") == (sent.group(1) if sent else ""),
                      "the view's status text")
        # The bar is as full as the last view says: the engine's quota is its cloud folder's bytes.
        def bar_matches_view():
            views = self.events("ui", "UPDATE_VIEW")
            found = re.search(r"<percentage>([^<]*)<", views[-1]["data"]) if views else None
            width = self.browser.execute_script(
                "return document.getElementById('quotaFill').style.width")
            if not found or not width.endswith("%"):
                return False
            return abs(float(width[:-1]) - min(100.0, max(0.0, float(found.group(1))))) < 1e-6
        self.wait_for(bar_matches_view, "the quota bar at the view's percentage")
        self.assertEqual(self.browser.execute_script(
            "return document.getElementById('quotaFill').style.width"), "25%")
        self.wait_for(lambda: self.text("quotaText") and self.text("openFolder"), "the view's texts")
        # The panel's button opens the sync folder on the desktop.
        location, folders = self.sync_folder()
        self.click("openFolder")
        self.wait_for(lambda: folders[0] in self.host.opened(), "the sync folder to open")
        # The container side shows the icon the plug-in asked for.
        icon = self.events("notificationIcon")[-1]["data"]
        self.wait_for(lambda: self.el("notificationIcon").get_attribute("data-icon") in icon,
                      "the notification icon")
        # The account and the container menu's recent files are on the panel too.
        self.wait_for(lambda: self.text("accountEmail") == "ada@example.test", "the account")
        self.wait_for(lambda: "Welcome.txt" in self.text("recentList"), "the recent files")
        self.capture("synced", widths=(1400, 360))
        self.capture("synced", dark=True)

    def test_sync_turns_off_and_on_from_the_preference_page_and_the_panel(self):
        self.sign_in()
        self.click("openPrefs")
        self.wait_for(lambda: self.el("prefSyncOn").is_selected(), "the page's sync switch on")
        # The speeds show by their names, the stored "max" as "Unlimited", and a choice sticks.
        speeds = lambda: self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#downloadSpeed option'))"
            ".map(o => [o.textContent, o.selected])")
        self.wait_for(lambda: ["Unlimited", True] in speeds(), "the current speed by its name")
        self.assertNotIn("max", [name for name, _ in speeds()])
        self.browser.execute_script(
            "const s = document.getElementById('downloadSpeed'); s.value = 'medium';"
            "s.dispatchEvent(new Event('change'))")
        self.wait_event("engine", "sync.in.request.preferences.update", "the new speed",
                        where=lambda e: "<downloaddatarate>medium<" in e["data"])
        self.click("prefSyncOff")
        self.wait_for(lambda: self.shown("startSyncScreen"), "the start-sync screen")
        self.assertEqual(self.view_state(), "FA_STATE_SYNC_OFF")
        self.wait_for(lambda: self.el("prefSyncOff").is_selected(), "the page's switch to follow")
        # The panel's own button turns it on again.
        self.click("startSync")
        self.wait_for(lambda: self.shown("syncScreen"), "the synced view again")
        self.wait_for(lambda: self.el("prefSyncOn").is_selected(), "the page's switch on again")
        # Off and on once more, both from the preference page.
        self.click("prefSyncOff")
        self.wait_for(lambda: self.shown("startSyncScreen"), "the start-sync screen again")
        self.click("prefSyncOn")
        self.wait_for(lambda: self.shown("syncScreen"), "the synced view from the preference page")
        self.assertEqual(self.view_state(), "FA_STATE_SYNCED")

    def test_a_missing_folder_shows_its_dialog_and_restore_brings_it_back(self):
        self.sign_in()
        location, folders = self.sync_folder()
        folder = folders[0]
        shutil.rmtree(folder)
        self.post(kind="engine", name="sync.out.notify.job.status",
                  data="<message><cloudid>%s</cloudid><majorstate>stopped</majorstate>"
                       "<minorstate>local_folder_missing</minorstate></message>" % PUBLIC_CLOUD)
        self.wait_for(lambda: self.shown("syncErrorDialog"), "the folder-missing dialog")
        self.assertIn(os.path.basename(folder), self.text("sedHeader") + self.text("sedHeaderText"))
        restore = self.browser.find_element(By.CSS_SELECTOR, "#sedButtons button[data-type=restore]")
        restore.click()
        self.wait_for(lambda: not self.shown("syncErrorDialog"), "the dialog to close")
        self.wait_event("engine", "sync.in.request.job.restart", "the restore request",
                        where=lambda e: "restorefiles" in e["data"])
        self.wait_for(lambda: os.path.isdir(folder), "the engine to restore the folder")


class ErrorsAndCloudsTest(PageTest):
    def test_an_item_error_shows_in_the_error_list_and_its_link_opens_its_place(self):
        self.sign_in()
        location, folders = self.sync_folder()
        path = os.path.join(folders[0], "report " + HOSTILE_FILE + ".txt")
        error = '<error path="%s" type="local_err" code="file_locked" isfilelocal="true"/>' % (
            xml_text(path))
        self.post(kind="engine", name="sync.out.notify.job.status",
                  data="<message><cloudid>%s</cloudid><majorstate>idle</majorstate>"
                       "<minorstate>item_errors</minorstate><errors>%s</errors></message>"
                       % (PUBLIC_CLOUD, error))
        # The panel is in view, so the error shows in it (the pin is for a panel out of view).
        self.wait_for(lambda: self.shown("learnMore"), "the error view")
        self.assertEqual(self.view_state(), "FA_STATE_SYNC_ERROR")
        # The error's tray notification names the file as text and can be clicked.
        self.wait_for(lambda: self.browser.find_elements(By.CSS_SELECTOR, "#trayList .trayClick"),
                      "the tray notification")
        self.nothing_ran()
        self.browser.find_element(By.CSS_SELECTOR, "#trayList .trayClick").click()
        tray = self.wait_event("delivery", "TrayNotificationclicked", "the tray click")
        self.assertEqual(tray["reply"], "Success")
        self.click("learnMore")
        self.wait_event("delivery", "HandleMessagesFromUI", "the learn-more link",
                        where=lambda e: "handleFilesLearnMoreLinkClick" in e["data"])
        self.wait_for(lambda: self.shown("alertList"), "the error list")
        items = self.browser.find_elements(By.CSS_SELECTOR, "#alertListItems li")
        self.assertEqual(len(items), 1)
        self.assertEqual(self.el("hero").get_attribute("data-state"), "error")
        self.capture("error-list")
        self.assertIn("report " + HOSTILE_FILE + ".txt",
                      self.browser.execute_script(
                          "return document.getElementById('alertListItems').textContent"))
        self.nothing_ran()
        self.browser.find_element(By.CSS_SELECTOR, "#alertListItems .alertItemLink").click()
        clicked = self.wait_event("delivery", "ErrorItemClicked", "the item's click")
        self.assertEqual(clicked["reply"], "Success")
        self.assertIn("report", clicked["data"])
        # A local file's link shows it in its sync folder on the desktop.
        self.wait_for(lambda: any(o.startswith(folders[0]) for o in self.host.opened()),
                      "the file's place to open")

    def test_the_cloud_choice_switches_the_active_cloud_and_names_show_as_text(self):
        clouds = [{"id": "11111111-1111-1111-1111-111111111111", "name": "Team " + HOSTILE,
                   "private": True, "etag": "1"},
                  {"id": "22222222-2222-2222-2222-222222222222", "name": "Lab cloud",
                   "private": True, "etag": "1"}]
        # The JSON is text in the feature data's XML, which is text in the container's message.
        payload = "<plq-response><payload>%s</payload></plq-response>" % xml_text(json.dumps(clouds))
        # The panel UI starts after the sign-in here, as when the container launches it later.
        self.click("uiQuit")
        self.wait_event("delivery", "OnUIQuit", "the UI to quit")
        # The user's clouds come with the user's features, before the sign-in completes.
        self.post(kind="container", name="UserContextData",
                  data='<feature-response><feature-entry id="com.quorvin.oobe.hub.v1.tyePrivate" '
                       'state="ENABLED"><data>%s</data></feature-entry></feature-response>'
                       % xml_text(payload))
        self.click("signIn")
        self.click("showPanel")
        self.wait_event("delivery", "SignInComplete", "the sign-in")
        if self.shown("uiStopped"):
            self.click("uiStart")
        self.wait_for(lambda: len(self.browser.find_elements(By.CSS_SELECTOR, "#cloudDropdown option")) >= 3,
                      "the cloud list")
        names = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#cloudDropdown option')).map(o => o.textContent)")
        self.assertIn("Team " + HOSTILE, names)
        self.nothing_ran()
        # The cloud with the plain name is chosen: its folder can be made on any file system.
        chosen = clouds[1]
        if self.shown("chooseCloudDialog"):
            choice = self.browser.find_element(
                By.CSS_SELECTOR, "#ccClouds input[value='%s']" % chosen["id"])
            choice.click()
            self.click("ccContinue")
        else:
            dropdown = self.el("cloudDropdown")
            self.browser.execute_script(
                "arguments[0].value = arguments[1];"
                "arguments[0].dispatchEvent(new Event('change'))", dropdown, chosen["id"])
        self.wait_event("delivery", "UpdateCloudsInfo", "the cloud choice",
                        where=lambda e: 'activeCloud="true"' in e["data"] and chosen["id"] in e["data"])
        self.wait_for(lambda: chosen["name"] in self.text("trayList"), "the cloud-switch notification")
        failed = lambda: [e for e in self.events("ui", "ShowSyncErrorDialog")
                          if chosen["id"] in e["data"] and "FolderCreationFailed" in e["data"]]
        deadline = time.time() + 20
        while time.time() < deadline and self.text("tabDisplayName") != chosen["name"]:
            self.assertFalse(failed(), "the private cloud's sync folder could not be made")
            time.sleep(0.1)
        completed = self.wait_event("ui", "UpdateActiveCloudCompleted", "the switch to complete",
                                    where=lambda e: chosen["id"] in e["data"])
        self.assertIn(chosen["name"], completed["data"])
        self.assertEqual(self.el("cloudDropdown").get_attribute("value"), chosen["id"])
        self.nothing_ran()


class FolderMoveTest(PageTest):
    def test_a_folder_move_chosen_in_the_picker_moves_the_folders(self):
        self.sign_in()
        location, folders = self.sync_folder()
        target = os.path.join(self.host.home, "elsewhere")
        os.makedirs(target)
        self.click("openPrefs")
        self.click("changeLocation")
        self.wait_for(lambda: self.shown("fileOpenDialog"), "the folder picker")
        self.wait_for(lambda: self.el("folderPath").get_attribute("value"), "the picker's folder")
        # The picker lists the folders it can go into; the target is one of them.
        self.el("folderPath").clear()
        self.el("folderPath").send_keys(self.host.home)
        self.click("folderGo")
        self.wait_for(lambda: "elsewhere" in self.text("folderList"), "the target in the picker")
        self.browser.find_element(By.LINK_TEXT, "elsewhere").click()
        self.wait_for(lambda: self.el("folderPath").get_attribute("value") == target, "the target")
        self.click("folderChoose")
        self.wait_for(lambda: not self.shown("fileOpenDialog"), "the picker to close")
        answered = self.wait_event("delivery", "ShowFileOpenDialog_Response", "the chosen folder")
        self.assertEqual(answered["reply"], "Success")
        self.wait_for(lambda: self.shown("alertList") or self.shown("alert"), "the move confirmation")
        self.capture("folders-moving")
        # The confirmation is a modal list whose OK is the answer.
        self.click("alertListOk" if self.shown("alertList") else "alertOk")
        self.wait_event("delivery", "MoveSyncFolderClicked", "the confirmed move",
                        where=lambda e: target in e["data"])
        self.wait_for(lambda: self.text("syncLocation") == target, "the new location", timeout=30)
        for folder in folders:
            self.assertFalse(os.path.exists(folder))
            self.assertTrue(os.path.isdir(os.path.join(target, os.path.basename(folder))))


class PanelStatesTest(PageTest):
    """Each state a person meets, drawn with its actions; each leaves a picture of itself."""

    def status(self, major, minor, extra=""):
        self.post(kind="engine", name="sync.out.notify.job.status",
                  data="<message><cloudid>%s</cloudid><majorstate>%s</majorstate>"
                       "<minorstate>%s</minorstate>%s</message>" % (PUBLIC_CLOUD, major, minor, extra))

    def hero(self):
        return self.el("hero").get_attribute("data-state")

    def test_signed_out_offers_the_sign_in_and_signing_out_leaves_no_old_view(self):
        self.assertTrue(self.shown("signedOutScreen"))
        self.assertFalse(self.shown("spinnerScreen"))
        self.assertFalse(self.shown("signOut"))
        self.capture("signed-out", widths=(1400, 360))
        self.capture("signed-out", dark=True)
        self.sign_in()
        self.click("signOut")
        self.wait_for(lambda: self.shown("signedOutScreen"), "the sign-in again")
        for gone in ("syncScreen", "statusBar", "account", "signOut", "recentFiles"):
            self.assertFalse(self.shown(gone), gone + " after sign-out")

    def test_the_sign_in_with_private_clouds_asks_which_cloud_to_sync(self):
        self.sign_in(private_clouds=("Research", "Studio"))
        self.wait_for(lambda: self.shown("chooseCloudDialog"), "the cloud chooser")
        self.wait_for(lambda: all(n in self.text("ccClouds") for n in ("Tessary", "Research", "Studio")),
                      "the three clouds in the chooser")
        self.capture("choose-cloud")
        self.browser.find_element(By.XPATH, "//div[@id='ccClouds']//label[contains(., 'Studio')]"
                                            "//input").click()
        self.click("ccContinue")
        self.wait_for(lambda: self.shown("cloudPicker") and self.el("cloudDropdown").get_attribute(
            "value") != PUBLIC_CLOUD, "the chosen cloud in the header")
        # The header names the cloud once: as the choice among several.
        self.assertFalse(self.shown("tabDisplayName"))
        # The preference page's cloud heading has the same choice under it.
        self.click("openPrefs")
        self.wait_for(lambda: self.shown("prefCloudField"), "the preference page's cloud choice")
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#prefCloud option")), 3)

    def test_signing_in_shows_its_progress_until_the_engine_grants_access(self):
        # This host leaves the grant to the engine, which never gives it here.
        self.host.close()
        self.host = LiveWebHost("--no-grant")
        self.browser.get(self.host.address)
        self.wait_for(lambda: self.text("connection") == "connected", "the event stream")
        self.click("signIn")
        self.click("showPanel")
        self.wait_event("delivery", "SignInComplete", "the sign-in")
        self.assertTrue(self.shown("signingInScreen"))
        self.assertFalse(self.shown("signedOutScreen"))
        self.capture("signing-in")

    def test_syncing_shows_the_engine_progress_the_plug_in_words(self):
        self.sign_in()
        # The stand-in engine answers the plug-in's status questions with its own idle state, so
        # the progress is told again until the page has shown it once.
        def syncing_with_counts():
            self.status("syncing", "transferring")
            self.post(kind="engine", name="sync.out.notify.job.progress",
                      data="<message><cloudid>%s</cloudid><items>3</items><total>12</total>"
                           "<timeleft>300</timeleft></message>" % PUBLIC_CLOUD)
            deadline = time.time() + 1
            while time.time() < deadline:
                if self.hero() == "syncing" and "12" in self.text("statusBarMessage"):
                    return True
                time.sleep(0.05)
            return False
        self.wait_for(syncing_with_counts, "the syncing view with the counts in the status bar")
        self.capture("syncing")

    def test_pause_and_resume_from_the_panel(self):
        self.sign_in()
        self.wait_for(lambda: self.shown("pauseResume"), "the pause button")
        self.click("pauseResume")
        self.wait_event("delivery", "ContainerMenuItemClicked", "the pause",
                        where=lambda e: "ContextMenuPauseSync" in e["data"])
        self.wait_for(lambda: self.hero() == "paused", "the paused view")
        self.assertEqual(self.view_state(), "FA_STATE_SYNC_PAUSED")
        self.wait_for(lambda: self.shown("resumeSync"), "the resume link")
        self.wait_for(lambda: self.el("pauseResume").get_attribute("data-context")
                      == "ContextMenuResumeSync", "the button to offer resume")
        self.capture("paused")
        self.click("pauseResume")
        self.wait_for(lambda: self.hero() == "synced", "the synced view again")

    def test_offline_draws_the_scrim_with_retry_and_continue_offline(self):
        self.sign_in()
        self.el("online").click()
        self.wait_for(lambda: self.shown("offlineScrim"), "the offline scrim")
        self.assertFalse(self.shown("alert"))
        self.assertTrue(self.text("offlineTitle") and self.text("offlineText"))
        self.capture("offline", widths=(1400, 360))
        # Continuing offline closes the scrim; the plug-in waits for the network to come back.
        self.click("offlineContinue")
        self.wait_for(lambda: not self.shown("offlineScrim"), "the scrim to go")
        self.el("online").click()
        self.wait_event("delivery", "FILES_NO_NETWORK_ERROR_RETRYCancel", "continue offline")
        # Its retry is the other answer; the scrim comes down by itself once the network is back.
        self.el("online").click()
        self.wait_for(lambda: self.shown("offlineScrim"), "the offline scrim again")
        self.click("offlineRetry")
        self.wait_event("delivery", "FILES_NO_NETWORK_ERROR_RETRY", "the retry")
        self.el("online").click()
        self.wait_for(lambda: not self.shown("offlineScrim"), "the scrim to go with the network back")

    def test_quota_nearly_full_and_full_colour_the_bar(self):
        # The welcome file is the cloud's only content: 48 bytes.
        for quota, level, name in ((50, "high", "quota-nearly-full"), (48, "full", "quota-full")):
            with self.subTest(level=level):
                self.host.command("engine quota %d" % quota)
                if not self.shown("syncScreen"):
                    self.sign_in()
                else:
                    self.post(kind="container", name="ShowView", data="<data><isvisible>1</isvisible></data>")
                self.wait_for(lambda: self.el("quotaBar").get_attribute("data-level") == level,
                              "the bar at " + level)
                self.capture(name)

    def test_a_stopped_engine_is_shown_and_started_from_the_panel(self):
        self.sign_in()
        self.el("engine").click()
        self.wait_for(lambda: self.shown("engineStoppedScreen"), "the stopped engine")
        self.assertFalse(self.shown("syncScreen"))
        self.capture("engine-stopped")
        self.click("engineStart")
        self.wait_for(lambda: self.shown("syncScreen"), "the synced view again")
        self.assertTrue(self.el("engine").is_selected())


class ServerTest(unittest.TestCase):
    """The page's server answers its own page only."""

    def test_requests_without_the_token_or_from_another_host_name_are_refused(self):
        host = LiveWebHost()
        try:
            base, token = host.address.split("/?token=")
            cases = [
                (base + "/?token=" + token, {}, 200),
                (base + "/", {}, 403),
                (base + "/?token=" + token[:-1] + ("0" if token[-1] != "0" else "1"), {}, 403),
                (base + "/app.js", {}, 403),
                (base + "/events?token=x", {}, 403),
                (base + "/?token=" + token, {"Host": "attacker.test:" + base.rsplit(":", 1)[1]}, 403),
            ]
            for url, headers, status in cases:
                with self.subTest(url=url, headers=headers):
                    request = urllib.request.Request(url, headers=headers)
                    try:
                        with urllib.request.urlopen(request, timeout=5) as response:
                            got = response.status
                    except urllib.error.HTTPError as refused:
                        got = refused.code
                    self.assertEqual(got, status)
            action = urllib.request.Request(base + "/action?token=wrong", method="POST",
                                            data=b"kind=host&op=signIn&user=eve")
            with self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(action, timeout=5)
            self.assertEqual(refused.exception.code, 403)
        finally:
            host.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="the filespanel-host executable")
    parser.add_argument("--screenshots", help="folder for the screenshots")
    parser.add_argument("--docs-screenshots",
                        help="folder for the pictures of each state (docs/screenshots)")
    args, rest = parser.parse_known_args()
    HOST = os.path.abspath(args.host)
    SCREENSHOTS = args.screenshots
    DOCS_SCREENSHOTS = args.docs_screenshots
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
