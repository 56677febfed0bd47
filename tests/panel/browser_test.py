#!/usr/bin/env python3
"""The panel of `vxterm serve` in headless Chromium, driven through WebDriver.

Usage: browser_test.py VXTERM BUILD_DIR

On a fresh image: a request without the token is refused; the page drops a
label picture into the view, holds the scan key and sees the read, the newest
read above the fold of a 1400x1000 window; with the symbology switched off,
holding the key scans but reads nothing; a closed or reopened scanner shows
its key as marked, not registered. A program started with vxterm exec owns
the image: the page shows its scanner open, its scan key registered, and the
library's controls greyed out with the reason, and the page's key reads
through it; when it ends, the panel hosts the library again. Faults set on
the page fail the next open; a snapshot taken on the page and restored brings
the image's files back; a session recorded on the page is replayed by vxterm
run; the relay is switched on from the page and filtered. The keypad is drawn as
the model's keys from the catalogue the panel serves, for the VX5 and for a
VX7 image on a second panel. The token leaves the address bar, a reload keeps
working from the tab's storage, no cookie is ever set, and a page on another
port of the host receives none. The page is photographed into
BUILD_DIR/panel-screenshot.png.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
from http.server import BaseHTTPRequestHandler, HTTPServer

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
SCAN_KEY = 0xD0  # flag 0 of the VX3 table on the built-in WCE 6.0 VX5


class Failure(Exception):
    pass


def find(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http(method, url, body=None, headers=None, timeout=10):
    """Answers (status, parsed JSON or raw bytes)."""
    data = json.dumps(body).encode() if isinstance(body, dict) else body
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    if isinstance(body, dict):
        req.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as res:
            status, raw = res.status, res.read()
    except urllib.error.HTTPError as e:
        status, raw = e.code, e.read()
    try:
        return status, json.loads(raw)
    except ValueError:
        return status, raw


def set_cookies(url, headers=None):
    """The Set-Cookie headers of a GET."""
    req = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=10) as res:
            return res.headers.get_all("Set-Cookie") or []
    except urllib.error.HTTPError as e:
        return e.headers.get_all("Set-Cookie") or []


class OtherPort:
    """A page served on another port of the host, as anyone may run one: it
    records the Cookie header each request brings."""

    def __init__(self):
        cookies = self.cookies = []

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                cookies.append(self.headers.get("Cookie") or "")
                body = b"<!doctype html><title>another page</title>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = HTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """The few WebDriver commands the test needs."""

    def __init__(self, driver_url, chromium, profile):
        self.url = driver_url
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--window-size=1400,1000", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses its sandbox to root
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": chromium, "args": args}}}}
        status, reply = http("POST", self.url + "/session", caps, timeout=60)
        if status != 200:
            raise Failure("WebDriver refused a session: %s" % reply)
        self.session = self.url + "/session/" + reply["value"]["sessionId"]

    def command(self, method, path, body=None):
        status, reply = http(method, self.session + path, body, timeout=30)
        if status != 200:
            raise Failure("WebDriver %s %s: %s" % (method, path, reply))
        return reply["value"]

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def reload(self):
        self.command("POST", "/refresh", {})

    def cookies(self):
        return self.command("GET", "/cookie")

    def script(self, code, *args):
        return self.command("POST", "/execute/sync", {"script": code, "args": list(args)})

    def element(self, css):
        return self.command("POST", "/element", {"using": "css selector", "value": css})

    def click(self, css):
        self.command("POST", "/element/%s/click" % self.element(css)[ELEMENT], {})

    def hold(self, css, milliseconds):
        """Presses the mouse on an element, holds it, releases it."""
        target = self.element(css)
        self.command("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "origin": target, "x": 0, "y": 0, "duration": 0},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pause", "duration": milliseconds},
                        {"type": "pointerUp", "button": 0}]}]})

    def wait(self, what, code, *args, timeout=10):
        deadline = time.time() + timeout
        while True:
            value = self.script(code, *args)
            if value:
                return value
            if time.time() > deadline:
                raise Failure("timed out waiting for " + what)
            time.sleep(0.05)

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.command("GET", "/screenshot")))

    def quit(self):
        http("DELETE", self.session)


READS = "return [...document.querySelectorAll('#reads tr.read')].map(r => r.textContent);"
JOURNAL_SCANS = ("return [...document.querySelectorAll('#journal div')]"
                 ".filter(d => d.textContent.includes('ScanStart')).length;")
DROP = """
const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
const transfer = new DataTransfer();
transfer.items.add(new File([bytes], 'label.png', {type: 'image/png'}));
const zone = document.getElementById('drop');
for (const type of ['dragenter', 'dragover', 'drop'])
  zone.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
"""


# The keypad as the page draws it: each key's flag, the name and code on its
# face, and where it sits; the screen's text.
KEYPAD = """
const keys = [...document.querySelectorAll('#keypad .key')].map(k => {
  const face = k.querySelector('button'), r = face.getBoundingClientRect();
  return {flag: +k.querySelector('input[data-flag]').dataset.flag, vk: +face.dataset.vk,
          name: (face.querySelector('.name') || {}).textContent, code: (face.querySelector('.code') || {}).textContent,
          x: r.left + r.width / 2, y: r.top + r.height / 2};
});
const screen = document.querySelector('#keypad .screen');
return {keys: keys, screen: screen ? screen.textContent : null};
"""


def keypad_problems(browser, base, token, model, release):
    """What is wrong with the drawn keypad of MODEL on RELEASE against the
    catalogue the panel serves: its scan keys with their codes on their
    faces, the screen naming the model, scan buttons above the arrows and
    the arrows on a cross."""
    status, catalogue = http("GET", base + "/api/catalogue", headers={"X-Panel-Token": token})
    if status != 200:
        return ["the catalogue answered %d" % status]
    row = next(m for m in catalogue["models"] if m["name"] == model)
    table = next((t["keys"] for t in row["scanKeys"] if t["release"] == release), [])
    want = sorted((k["flag"], k["name"], k["code"], "0x%X" % k["code"]) for k in table)
    drawn = browser.wait("the keypad of " + model, "const p = (() => { %s })();"
                         " return p.keys.length === %d && p;" % (KEYPAD, len(want)))
    got = sorted((k["flag"], k["name"], k["vk"], k["code"]) for k in drawn["keys"])
    problems = [] if got == want else ["keys %s, the catalogue's %s" % (got, want)]
    if not drawn["screen"] or model not in drawn["screen"]:
        problems.append("the screen shows %r" % drawn["screen"])
    at = {k["name"]: k for k in drawn["keys"]}
    if "UP" in at:
        up, down, left, right = at["UP"], at["DOWN"], at["LEFT"], at["RIGHT"]
        if not (up["y"] < left["y"] == right["y"] < down["y"] and left["x"] < up["x"] == down["x"] < right["x"]):
            problems.append("the arrows are not on a cross: %s" % [(k["name"], k["x"], k["y"]) for k in (up, down, left, right)])
        if not at["SCAN0"]["y"] < up["y"]:
            problems.append("the scan buttons are not above the arrows")
    return problems


def run(vxterm, build_dir, results):
    work = tempfile.mkdtemp(prefix="vxpanel-test-")
    serve = driver = browser = other = None
    try:
        image = os.path.join(work, "image")
        label = os.path.join(work, "label.png")
        subprocess.run([vxterm, "new", image], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([vxterm, "label", label, "QR", "hello panel"], check=True, stdout=subprocess.DEVNULL)
        serve = subprocess.Popen([vxterm, "serve", image], stdout=subprocess.PIPE, text=True)
        first = serve.stdout.readline().split()
        url = next((w for w in first if w.startswith("http://127.0.0.1:")), None)
        if not url:
            raise Failure("vxterm serve printed no address: %s" % first)
        base = url.split("/?")[0]
        token = url.split("?token=")[1]

        def check(name, ok, detail=""):
            results.append((name, ok))
            print(("ok     " if ok else "FAILED ") + name + ("" if ok else ": " + detail), flush=True)

        status, _ = http("GET", base + "/api/state")
        check("the state without the token is refused", status == 403, "status %d" % status)
        status, _ = http("POST", base + "/api/load?token=" + "0" * 32, b"")
        check("an action with a wrong token is refused", status == 403, "status %d" % status)

        port = free_port()
        driver = subprocess.Popen([find("chromedriver"), "--port=%d" % port],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        driver_url = "http://127.0.0.1:%d" % port
        deadline = time.time() + 20
        while not _up(driver_url):
            if time.time() > deadline:
                raise Failure("chromedriver did not start")
            time.sleep(0.1)
        browser = Browser(driver_url, find("chromium", "chromium-browser"), os.path.join(work, "profile"))
        browser.open(url)

        # With the page connected, the panel hosts the library on the image.
        browser.wait("the engine to be identified",
                     "return document.getElementById('t-engine').textContent.startsWith('SE4500');")
        address = browser.script("return location.href;")
        check("the token leaves the address bar", "token" not in address, address)
        kept = browser.script("return sessionStorage.getItem('vxpanel-token');")
        check("the tab keeps the token in its session storage", kept == token, str(kept))
        problems = keypad_problems(browser, base, token, "VX5", 2)
        check("the VX5's keypad is drawn from the served catalogue: SCAN0..SCAN3 with their codes",
              not problems, "; ".join(problems))
        browser.click("#open")
        browser.wait("the scanner to open", "return document.getElementById('t-open').textContent === 'open';")
        browser.click('#keypad input[data-flag="0"]')
        browser.click("#set-keys")
        browser.wait("the scan key mark", "return !!document.querySelector('.key.scan[data-vk=\"%d\"]');" % SCAN_KEY)
        check("flag 0 of the VX5's VX3 table marks key 0xD0 as a scan key", True)

        with open(label, "rb") as f:
            browser.script(DROP, base64.b64encode(f.read()).decode())
        browser.wait("the thumbnail", "return !!document.querySelector('#view img');")
        browser.hold('#keypad button[data-vk="%d"]' % SCAN_KEY, 300)
        reads = browser.wait("the read", READS)
        check("holding the scan key reads the dropped label",
              len(reads) == 1 and "QR" in reads[0] and "hello panel" in reads[0], str(reads))

        browser.click("#sym-read")
        browser.wait("the states", "return document.querySelector('#symbologies label[data-name=\"qr\"] input').checked;")
        browser.click('#symbologies label[data-name="qr"] input')
        browser.wait("QR to be off", "return !document.querySelector('#symbologies label[data-name=\"qr\"] input').checked"
                     " && document.getElementById('message').textContent === 'QR off';")
        browser.hold('#keypad button[data-vk="%d"]' % SCAN_KEY, 300)
        browser.wait("the second scan in the journal", "return (() => { %s })() >= 2;" % JOURNAL_SCANS)
        time.sleep(0.3)  # a read would be dispatched within the scan's own pass
        reads = browser.script(READS)
        check("with QR off the same scan reads nothing", len(reads) == 1, str(reads))

        # Legibility at 1400x1000: the newest read is the table's first row,
        # above the fold; journal records fold their flag words away, which
        # wrap between words; an empty pane and "(?)" say what they mean.
        visible = browser.script(
            "const r = document.querySelector('#reads tr.read').getBoundingClientRect();"
            "return r.top >= 0 && r.bottom <= window.innerHeight;")
        check("the newest read is visible without scrolling at 1400x1000", visible is True, str(visible))
        empty = browser.script("return getComputedStyle(document.getElementById('msgbox'), '::before').content;")
        check("an empty message-box pane says why it is empty", "No message box shown yet" in str(empty), str(empty))
        legend = str(browser.script("return document.getElementById('sym-legend')?.textContent;"))
        check("the symbologies' (?) is explained", "(?)" in legend and "not read yet" in legend, legend)
        words = browser.script("""
            const row = [...document.querySelectorAll('#journal div')].find(d => d.querySelector('details'));
            if (!row) return 'no journal record with words';
            const d = row.querySelector('details');
            d.open = true;
            const spans = [...d.querySelectorAll('.word')];
            const split = spans.filter(w => w.getClientRects().length !== 1).length;
            d.open = false;
            return d.querySelector('summary').textContent + ', ' + split + ' split';""")
        check("a journal record's 42 flag words fold away and wrap between words",
              words == "42 record words, 0 split", str(words))

        # Closed, the scan key is marked in the registry but registered no more.
        browser.click("#close")
        browser.wait("the scanner to close", "return document.getElementById('t-open').textContent === 'closed';")
        marked = browser.script(
            "const k = document.querySelector('.key[data-vk=\"%d\"]');"
            "return k.className + ' / ' + k.querySelector('.why')?.textContent;" % SCAN_KEY)
        check("a closed scanner's key shows marked, not registered", marked == "key marked / marked, not registered",
              str(marked))
        browser.click("#open")
        browser.wait("the scanner to open again", "return document.getElementById('t-open').textContent === 'open';")
        time.sleep(0.3)
        marked = browser.script("return document.querySelector('.key[data-vk=\"%d\"]').className;" % SCAN_KEY)
        check("reopened without setting the keys, the key is still not registered", marked == "key marked", str(marked))

        # A program under vxterm exec owns the image.
        app_out = os.path.join(work, "app.out")
        with open(app_out, "w") as out, open(os.path.join(work, "app.err"), "w") as err:
            program = subprocess.Popen([vxterm, "exec", image, "--", os.path.join(build_dir, "bin", "scan_app")],
                                       stdout=out, stderr=err)
        try:
            try:
                browser.wait("the program to own the image",
                             "return document.getElementById('mode').textContent === 'a program runs on the image'"
                             " && !!document.querySelector('.key.scan[data-vk=\"%d\"]');" % SCAN_KEY, timeout=15)
            except Failure as e:
                raise Failure("%s; the program's output: %s %s" % (e, open(app_out).read(),
                                                                   open(os.path.join(work, "app.err")).read()))
            shown = browser.script("""
                const $ = (id) => document.getElementById(id);
                return [$('t-open').textContent, $('sym-read').disabled, $('sym-on').disabled, $('open').disabled,
                        !!$('owner-note') && !$('owner-note').classList.contains('hidden'),
                        !!$('sym-legend')?.textContent.includes('program')];""")
            check("a program's open scanner, its registered key and the greyed-out library controls are shown",
                  shown == ["open (by the program, as its engine journal shows)", True, True, True, True, True],
                  str(shown))
            browser.script(DROP, base64.b64encode(open(label, "rb").read()).decode())
            browser.wait("the thumbnail", "return !!document.querySelector('#view img');")
            browser.hold('#keypad button[data-vk="%d"]' % SCAN_KEY, 300)
            deadline = time.time() + 10
            while "QR hello panel" not in open(app_out).read() and time.time() < deadline:
                time.sleep(0.05)
            check("the page's key reads through the program", "QR hello panel" in open(app_out).read(),
                  open(app_out).read())
        finally:
            program.terminate()
            program.wait(timeout=15)
        browser.wait("the panel to host the library again",
                     "return document.getElementById('mode').textContent === 'the panel hosts the library';",
                     timeout=15)
        check("when the program ends, the panel takes the image back", True)

        # Faults from the page: the engine's Open answers -2 until cleared;
        # then the next CreateWindowExW fails, for one open only.
        browser.wait("the fault controls", "return !document.getElementById('fault-open-set').disabled;")
        browser.script("document.getElementById('fault-for').value = '0';")
        browser.click("#fault-open-set")
        browser.wait("the engine fault", "return document.getElementById('fault-state').textContent"
                     ".includes(\"Open answers -2, until cleared\");")
        browser.click("#open")
        refused = browser.wait("the refused open", "const m = document.getElementById('message').textContent;"
                               "return m.startsWith('VXBarcodeOpen()') && m;")
        journaled = browser.wait("the engine's answer in the journal",
                                 "return [...document.querySelectorAll('#journal div')]"
                                 ".some(d => d.textContent.includes('Open(0) = -2'));")
        check("an engine fault set on the page makes the next open fail",
              refused != "VXBarcodeOpen() = 1" and journaled is True
              and browser.script("return document.getElementById('t-open').textContent;") == "closed", str(refused))
        browser.click("#fault-clear")
        browser.wait("no engine fault", "return document.getElementById('fault-state').textContent.startsWith('No engine fault');")
        browser.script("document.getElementById('fault-call').value = 'CreateWindowExW';"
                       "document.getElementById('fault-error').value = '8';")
        browser.click("#fault-next")
        browser.wait("the armed call", "return document.getElementById('message').textContent"
                     " === 'the next CreateWindowExW fails with 8';")
        errors = ("return [...document.querySelectorAll('#console div')]"
                  ".filter(d => d.textContent.includes('CreateWindow Err : 8')).length;")
        browser.click("#open")
        browser.wait("the window's failure on the console", "return (() => { %s })() === 1;" % errors)
        browser.wait("the scanner open without its window", "return document.getElementById('t-open').textContent === 'open';")
        browser.click("#close")
        browser.wait("the scanner to close", "return document.getElementById('t-open').textContent === 'closed';")
        browser.click("#open")
        browser.wait("the scanner to open", "return document.getElementById('t-open').textContent === 'open';")
        time.sleep(0.3)
        check("a call fault from the page fails the next call only", browser.script(errors) == 1,
              str(browser.script(errors)))

        # A reload has no token in its address: the tab's storage gives it, and
        # the stream, the state and the picture (fetched with the header) come back.
        browser.reload()
        browser.wait("the engine after the reload",
                     "return document.getElementById('t-engine').textContent.startsWith('SE4500')"
                     " && document.getElementById('link').textContent === 'live';")
        browser.wait("the picture after the reload",
                     "const img = document.querySelector('#view img'); return !!img && img.naturalWidth > 0;")
        check("a reload keeps working without the token in its address", True)

        # The snapshot round trip from the page: kept, the image changed
        # (another scan key marked, a file added), restored exactly.
        registry = os.path.join(image, "registry.reg")
        browser.script("document.getElementById('snap-name').value = 'before';")
        browser.click("#snap-take")
        browser.wait("the snapshot", "return !!document.querySelector('#snapshots button[data-name=\"before\"]');")
        kept = open(registry, "rb").read()
        browser.wait("the library again", "return document.getElementById('mode').textContent === 'the panel hosts the library';")
        browser.click("#open")
        browser.wait("the scanner to open", "return document.getElementById('t-open').textContent === 'open';")
        browser.click('#keypad input[data-flag="1"]')
        browser.click("#set-keys")
        browser.wait("the second scan key", "return !!document.querySelector('.key.scan[data-vk=\"%d\"]');" % (SCAN_KEY + 1))
        added = os.path.join(image, "root", "added.txt")
        with open(added, "w") as f:
            f.write("added after the snapshot")
        changed = open(registry, "rb").read() != kept
        browser.click('#snapshots button[data-name="before"]')
        browser.wait("the restore", "return document.getElementById('message').textContent.startsWith('restored snapshot before');")
        browser.wait("the key marks as they were",
                     "return !document.querySelector('.key.marked[data-vk=\"%d\"], .key.scan[data-vk=\"%d\"]');"
                     % (SCAN_KEY + 1, SCAN_KEY + 1))
        check("a snapshot taken and restored from the page brings the registry and root/ back exactly",
              changed and open(registry, "rb").read() == kept and not os.path.exists(added),
              "changed %s, same %s, added file %s" % (changed, open(registry, "rb").read() == kept, os.path.exists(added)))

        # A session recorded on the page, saved as a scenario and replayed by
        # vxterm run: the open, the scan keys, the picture, the symbology
        # switched off, and the reads as expectations.
        browser.wait("the library after the restore",
                     "return document.getElementById('mode').textContent === 'the panel hosts the library';")
        browser.click("#rec-start")
        browser.wait("the recording", "return !document.getElementById('rec-save').disabled;")
        browser.click("#open")
        browser.wait("the scanner to open", "return document.getElementById('t-open').textContent === 'open';")
        browser.click("#set-keys")
        browser.wait("the scan key", "return !!document.querySelector('.key.scan[data-vk=\"%d\"]');" % SCAN_KEY)
        browser.script("document.getElementById('label-symbology').value = 'QR';"
                       "document.getElementById('label-text').value = 'recorded read';")
        browser.click("#label-form button[type=submit]")
        browser.wait("the label", "return document.getElementById('message').textContent === 'QR recorded read in view';")
        browser.hold('#keypad button[data-vk="%d"]' % SCAN_KEY, 300)
        browser.wait("the recorded read", "return (%s).some(r => r.includes('recorded read'));" % READS[7:-1])
        browser.click("#sym-read")
        browser.wait("the states", "return document.querySelector('#symbologies label[data-name=\"qr\"] input').checked;")
        browser.click('#symbologies label[data-name="qr"] input')
        browser.wait("QR to be off", "return document.getElementById('message').textContent === 'QR off';")
        browser.hold('#keypad button[data-vk="%d"]' % SCAN_KEY, 300)
        browser.script("document.getElementById('rec-name').value = 'replay';")
        browser.click("#rec-save")
        saved = browser.wait("the saved scenario", "const m = document.getElementById('message').textContent;"
                             "return m.startsWith('saved ') && m;")
        script = os.path.join(image, "recordings", "replay.txt")
        text = open(script).read() if os.path.exists(script) else ""
        check("the recording holds the library calls, keys, picture, symbology change and reads",
              all(step in text for step in ("\nopen\n", "\nscankey vx3 1 0 0 0\n", "\nimage replay/view-",
                                            "\npress 0xD0\n", "\nexpect-read QR recorded read\n", "\ndisable QR\n")),
              saved + "\n" + text)
        replay = subprocess.run([vxterm, "run", image, script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=60)
        check("vxterm run replays the recorded session", replay.returncode == 0 and "recorded read" in replay.stdout,
              replay.stdout)
        browser.wait("the panel to host the library again",
                     "return document.getElementById('mode').textContent === 'the panel hosts the library';",
                     timeout=15)

        # The relay on the page: switched on, followed, filtered by function
        # and by module.
        browser.wait("the scanner closed after the replay",
                     "return document.getElementById('t-open').textContent === 'closed'"
                     " && !document.getElementById('open').disabled && !document.getElementById('relay-switch').disabled;")
        browser.script("document.getElementById('relay-mode').value = 'yes';")
        browser.click("#relay-switch")
        browser.wait("the relay on", "return document.getElementById('relay-state').textContent === 'now: yes';")
        browser.click("#open")
        browser.wait("the scanner to open", "return document.getElementById('t-open').textContent === 'open';")
        called = browser.wait("the relayed open", "const d = [...document.querySelectorAll('#relay div')]"
                              ".find(d => d.dataset.module.startsWith('VX_BarcodeWrapper') && /^[A-Z]\\w+$/.test(d.dataset.function));"
                              "return d && d.dataset.function;")
        visible = "return [...document.querySelectorAll('#relay div:not(.hidden)')].map(d => d.dataset.module + ' ' + d.dataset.function);"
        def relay_filter(function, module):
            browser.script("for (const [id, v] of [['relay-function', arguments[0]], ['relay-module', arguments[1]]]) {"
                           " const e = document.getElementById(id); e.value = v; e.dispatchEvent(new Event('input')); }",
                           function, module)
            return browser.script(visible)
        by_function = relay_filter(called, "")
        by_both = relay_filter(called, "VX_BarcodeWrapper")
        by_none = relay_filter(called, "NoSuchModule")
        relay_filter("", "")
        check("the relay is switched on from the page, followed and filtered by function and module",
              bool(by_function) and all(r.endswith(" " + called) for r in by_function)
              and bool(by_both) and all(r.startswith("VX_BarcodeWrapper") for r in by_both) and by_none == [],
              "%s / %s / %s" % (by_function, by_both, by_none))
        browser.script("document.getElementById('relay-mode').value = 'off';")
        browser.click("#relay-switch")
        browser.wait("the relay off", "return document.getElementById('relay-state').textContent === 'now: off';")

        shot = os.path.join(build_dir, "panel-screenshot.png")
        browser.screenshot(shot)
        print("screenshot: " + shot)

        # A VX7 image on a second panel: its eight keys, arrows on a cross.
        vx7 = os.path.join(work, "vx7")
        subprocess.run([vxterm, "new", vx7, "--model", "VX7", "--os", "wce6"], check=True, stdout=subprocess.DEVNULL)
        serve7 = subprocess.Popen([vxterm, "serve", vx7], stdout=subprocess.PIPE, text=True)
        try:
            url7 = next(w for w in serve7.stdout.readline().split() if w.startswith("http://127.0.0.1:"))
            browser.open(url7)
            problems = keypad_problems(browser, url7.split("/?")[0], url7.split("?token=")[1], "VX7", 2)
            check("the VX7's keypad is drawn from the served catalogue: scan buttons, F6, F7, arrows on a cross, codes",
                  not problems, "; ".join(problems))
            browser.screenshot(os.path.join(build_dir, "panel-vx7-screenshot.png"))
        finally:
            serve7.terminate()
            serve7.wait(timeout=15)

        sent = [c for target in ("/", "/?token=" + token, "/panel.js", "/panel.css")
                for c in set_cookies(base + target)]
        sent += set_cookies(base + "/api/state", {"X-Panel-Token": token})
        jar = browser.cookies()
        check("no cookie is ever set", not sent and not jar, "Set-Cookie %s, cookies %s" % (sent, jar))
        other = OtherPort()
        browser.open(other.url)
        browser.wait("the other page", "return document.title === 'another page';")
        check("a page on another port of the host receives no token",
              other.cookies and not any(token in c for c in other.cookies), str(other.cookies))
    except Failure:
        if browser:
            browser.screenshot(os.path.join(build_dir, "panel-failure.png"))
            print("the page at the failure: " + os.path.join(build_dir, "panel-failure.png"))
        raise
    finally:
        if other:
            other.close()
        if browser:
            browser.quit()
        if driver:
            driver.terminate()
            driver.wait()
        if serve:
            serve.terminate()
            try:
                code = serve.wait(timeout=15)
                results.append(("vxterm serve stops cleanly on SIGTERM", code == 0))
            except subprocess.TimeoutExpired:
                serve.kill()
                results.append(("vxterm serve stops cleanly on SIGTERM", False))
        shutil.rmtree(work, ignore_errors=True)


def _up(url):
    try:
        return http("GET", url + "/status", timeout=1)[0] == 200
    except OSError:
        return False


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    vxterm, build_dir = sys.argv[1], sys.argv[2]
    if not (find("chromium", "chromium-browser") and find("chromedriver")):
        if os.environ.get("CI") == "true":
            print("FAILED: chromium or chromedriver is missing (run scripts/setup-browser.sh)")
            return 1
        print("skipped: chromium or chromedriver is missing (scripts/setup-browser.sh installs them)")
        print("0 passed, 0 failed, 1 skipped")
        return 0
    results = []
    try:
        run(vxterm, build_dir, results)
    except (Failure, OSError, subprocess.CalledProcessError) as e:
        results.append(("the browser test ran to its end", False))
        print("FAILED: %s" % e)
    passed = sum(1 for _, ok in results if ok)
    failed = len(results) - passed
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
