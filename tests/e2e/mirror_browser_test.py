#!/usr/bin/env python3
"""The browser mirror in a real browser: headless Chromium driven through
WebDriver loads the page of the applet (a process of its own) running
against both stand-ins, and checks what a user sees and does: the canvas
shows the LCD stand-in's recorded frame, the mic button toggles the mute
once (and key 2 the speaker mute), a join reaches the open page through
its stream, without a reload, the page says when the applet stopped, hid or raised the
page and reconnects, the page works with no LCD manager at all, and a page
of another origin in the same browser can press nothing.

Usage: mirror_browser_test.py BIN_DIR"""
import base64
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

BIN = os.path.abspath(sys.argv[1])
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "examples")
WIDTH, HEIGHT = 160, 43
ALERT = 0x800000FF
SCENARIO = (
    'server "Browser Server"\n'
    "join 2 Alice channel 1\n"
    "at 60 join 3 Bob channel 1\n"
)
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds, step=0.02):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def read_frames(path):
    """The LCD stand-in's recording: (priority, tick, pixels) per frame."""
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return []
    frames = []
    i = 0
    while i + HEIGHT < len(lines):
        head = lines[i].split()
        rows = lines[i + 1:i + 1 + HEIGHT]
        if len(head) < 8 or head[0] != "frame" or any(len(r) != WIDTH for r in rows):
            break
        frames.append((int(head[5], 16), int(head[7]), "".join(rows)))
        i += 1 + HEIGHT
    return frames


def packed(pixels):
    """The mirror's base64 of a frame given as '#' and '.'."""
    data = bytearray((WIDTH * HEIGHT + 7) // 8)
    for i, c in enumerate(pixels):
        if c == "#":
            data[i // 8] |= 0x80 >> (i % 8)
    return base64.b64encode(bytes(data)).decode()


def reserved_port():
    """A port bound and never listened on, kept for the caller: a
    connection to it is refused at once, and nothing else can take it."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    return s


SETTINGS_HEAD = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n"


class Applet:
    def __init__(self, register_manager, scenario_text=SCENARIO, settings=""):
        """`settings`: lines of the HKCU key's .reg text. The voice clients
        the applet also looks for are pointed at ports this test reserved,
        never at the user's own TeamSpeak's."""
        self.folder = tempfile.mkdtemp(prefix="murmurel-mirror-")
        self.port = free_port()
        self.recording = os.path.join(self.folder, "frames.txt")
        self.flags_log = os.path.join(self.folder, "flags.log")
        scenario = os.path.join(self.folder, "scenario.txt")
        # The stand-in's names are 8-bit ANSI bytes, as TeamSpeak 2's are.
        with open(scenario, "w", encoding="latin-1") as f:
            f.write(scenario_text)
        self.nobody = [reserved_port(), reserved_port()]
        self.write_settings(settings)
        self.env = dict(os.environ,
                        MURMUREL_HKCU_FILE=os.path.join(self.folder, "cu.reg"),
                        MURMUREL_HKLM_FILE=os.path.join(self.folder, "lm.reg"),
                        XDG_RUNTIME_DIR=self.folder,
                        XDG_STATE_HOME=os.path.join(self.folder, "state"),
                        XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                        MURMUREL_TS_SCENARIO=scenario,
                        MURMUREL_TS_FLAGS_LOG=self.flags_log,
                        MURMUREL_LCD_RECORD=self.recording,
                        MURMUREL_LCD_RECORD_ALL="1")
        if register_manager:
            subprocess.run([os.path.join(BIN, "lcdmanager_register")], env=self.env, check=True,
                           stdout=subprocess.DEVNULL)
        self.url = "http://127.0.0.1:%d/" % self.port
        self.start()

    def write_settings(self, settings):
        """The settings of the next start (the applet reads them at start)."""
        with open(os.path.join(self.folder, "cu.reg"), "w") as f:
            f.write(SETTINGS_HEAD + settings +
                    "\"ClientQueryPort\"=dword:%08x\n\"RemoteAppsPort\"=dword:%08x\n" %
                    tuple(s.getsockname()[1] for s in self.nobody))

    def start(self):
        self.process = subprocess.Popen([os.path.join(BIN, "murmurel"), "/Mirror=%d" % self.port],
                                        env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, start_new_session=True)

    def state(self):
        try:
            with urllib.request.urlopen(self.url + "state.json", timeout=2) as reply:
                import json
                return json.loads(reply.read())
        except OSError:
            return None

    def flag_writes(self):
        try:
            with open(self.flags_log) as f:
                return [line for line in f.read().split("\n") if line]
        except FileNotFoundError:
            return []

    def stop(self):
        self.process.kill()
        self.process.wait()
        for s in self.nobody:
            s.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=800,400",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="murmurel-chromium-")):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


CANVAS_BITS = """
const canvas = document.getElementById('lcd');
const data = canvas.getContext('2d').getImageData(0, 0, 160, 43).data;
const on = [28, 36, 24];
let text = '';
for (let i = 0; i < 160 * 43; i++) {
  const lit = data[i * 4] === on[0] && data[i * 4 + 1] === on[1] && data[i * 4 + 2] === on[2];
  text += lit ? '#' : '.';
}
return text;
"""


def status_text(driver):
    """The page's status line; empty while the page reloads."""
    try:
        return driver.execute_script(
            "const s = document.getElementById('status'); return s ? s.textContent : ''") or ""
    except Exception:
        return ""


def page_shows_frames(driver):
    return driver.execute_script("return document.body.dataset.frame || ''")


def with_keyboard(driver):
    applet = Applet(register_manager=True)
    try:
        check(wait_for(applet.state, 10) is not None, "the mirror answers")
        driver.get(applet.url + "?theme=lcd&scale=3")
        check(wait_for(lambda: page_shows_frames(driver), 10), "the page shows frames")
        # Gone if the page were loaded again: the join below must reach this
        # page as it stands.
        driver.execute_script("window.murmurelLoadedOnce = true")
        # Before the join the page stands still: the canvas must be the
        # recorded frame, pixel for pixel.
        time.sleep(0.5)
        recorded = read_frames(applet.recording)
        canvas = driver.execute_script(CANVAS_BITS)
        check(bool(recorded) and canvas == recorded[-1][2], "canvas pixels equal the recorded frame")
        check(driver.execute_script("return window.murmurelMirror.scale") == 3, "scale parameter")
        width = driver.execute_script("return document.getElementById('lcd').clientWidth")
        check(abs(width - 480) < 0.5, "the canvas is drawn at 3 screen pixels per LCD pixel")

        before = len(applet.flag_writes())
        driver.find_element(By.CSS_SELECTOR, 'button[data-button="1"]').click()
        check(wait_for(lambda: len(applet.flag_writes()) > before, 3), "the mic button writes the flags")
        time.sleep(0.6)
        writes = applet.flag_writes()
        check(len(writes) == before + 1, "one click toggles the mute once (%d writes)" % (len(writes) - before))
        check(bool(writes) and writes[-1] == "tsrSetPlayerFlags 16", "the mic mute flag is set")
        state = wait_for(lambda: (lambda s: s if s and s["lines"][0] == "Mic Muted" else None)(applet.state()), 3)
        check(state is not None, "line 1 reads Mic Muted")

        # Key 2 is the second soft button: the speaker mute joins the mic's.
        driver.find_element(By.TAG_NAME, "body").send_keys("2")
        check(wait_for(lambda: len(applet.flag_writes()) > before + 1, 3), "key 2 writes the flags")
        time.sleep(0.6)
        writes = applet.flag_writes()
        check(writes[before + 1:] == ["tsrSetPlayerFlags 48"], "key 2 toggles the speaker mute once")

        # The join: its frame in the recording, then the same bits drawn by
        # the page that was open all along, pushed by its stream. The wait
        # is bounded only so that a page that never follows fails rather
        # than hangs; how soon a frame reaches the stream is measured in
        # bench/ (BM_FrameToStream), the time below only printed.
        offset_ms = (time.time() - time.monotonic()) * 1000.0
        join = wait_for(lambda: next((f for f in read_frames(applet.recording) if f[0] == ALERT), None), 10)
        check(join is not None, "the join raises the page")
        if join is not None:
            bits = packed(join[2])
            shown = wait_for(lambda: driver.execute_script(
                "return (window.murmurelMirror.frames.find(f => f.bits === arguments[0]) || {}).shownAt",
                bits), 10)
            check(shown is not None, "the page shows the join's frame")
            check(driver.execute_script("return window.murmurelLoadedOnce === true"),
                  "the page follows the join without a reload")
            if shown is not None:
                shown_tick = int(shown - offset_ms) & 0xFFFFFFFF
                latency = (shown_tick - join[1]) & 0xFFFFFFFF
                if latency > 0x7FFFFFFF:
                    latency -= 1 << 32
                print("     join frame on the page %d ms after the LCD's" % latency)
            status = status_text(driver)
            check("Raised" in status, "the page says it was raised (%s)" % status)
        return applet
    except Exception:
        applet.stop()
        raise


def foreign_page_attacks(driver, applet):
    """A page of another origin, in the same browser: a form POST, a
    no-cors fetch and a fetch with the header (which needs a preflight)."""
    attacker_port = free_port()
    target = applet.url + "press/1"
    page = ("""<!doctype html><body><form id=f method=POST action="%s"><input name=a value=1></form>
<iframe name=sink></iframe><script>
const results = [];
fetch('%s', {method: 'POST', mode: 'no-cors', body: 'a=1'}).then(() => results.push('no-cors sent'), () => results.push('no-cors failed'));
fetch('%s', {method: 'POST', headers: {'X-Murmurel-Token': 'guess'}}).then(() => results.push('header allowed'), () => results.push('header blocked'));
fetch('%s').then(r => r.text()).then(t => results.push('read page'), () => results.push('page unreadable'));
setTimeout(() => { document.getElementById('f').target = 'sink'; document.getElementById('f').submit(); }, 300);
setTimeout(() => { document.title = results.sort().join(','); }, 1500);
</script>""" % (target, target, target, applet.url)).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        timeout = 2  # a browser's idle preconnection must not hold the server

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    # Threads, so that shutting it down never waits on an open connection.
    server = http.server.ThreadingHTTPServer(("127.0.0.1", attacker_port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        before = applet.flag_writes()
        driver.get("http://localhost:%d/" % attacker_port)
        title = wait_for(lambda: driver.title if "," in driver.title else None, 5)
        print("     the foreign page saw: %s" % title)
        check(title is not None and "header allowed" not in title, "a fetch with the header is refused")
        check(title is not None and "read page" not in title, "a foreign page cannot read the token")
        time.sleep(1.0)
        check(applet.flag_writes() == before, "form POST and no-cors fetch press nothing")
    finally:
        server.shutdown()


class PageServer:
    """A web server of the test's own on 127.0.0.1: `pages` maps paths to
    HTML; any other path is a file of docs/examples."""

    def __init__(self, pages=None):
        self.port = free_port()
        served = pages or {}

        class Handler(http.server.BaseHTTPRequestHandler):
            timeout = 2  # a browser's idle preconnection must not hold the server

            def do_GET(self):
                body = served.get(self.path.split("?")[0])
                if body is None:
                    try:
                        with open(os.path.join(EXAMPLES, os.path.basename(self.path.split("?")[0])), "rb") as f:
                            body = f.read()
                    except OSError:
                        self.send_error(404)
                        return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        # Threads, so that shutting it down never waits on an open connection.
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# What a page of some origin can do with the mirror: read the state and the
# stream, read the page with its token, press with and without the header.
PROBE = """<!doctype html><body><script>
const mirror = new URLSearchParams(location.search).get('mirror'), results = [];
const done = () => { document.title = (results.length === 4 ? '' : 'partly: ') + results.sort().join(','); };
const note = (what, p) => p.then(() => results.push(what + ' ok'), () => results.push(what + ' refused')).then(done);
note('state', fetch(mirror + '/state.json').then(r => r.json()));
note('page', fetch(mirror + '/').then(r => r.text()));
note('press', fetch(mirror + '/press/1', {method: 'POST', headers: {'X-Murmurel-Token': 'guess'}}));
fetch(mirror + '/press/2', {method: 'POST', mode: 'no-cors'}).catch(() => {});
note('stream', new Promise((ok, refused) => { const s = new EventSource(mirror + '/stream');
  s.addEventListener('state', () => { s.close(); ok(); }); s.onerror = () => { s.close(); refused(); }; }));
</script>"""


def probe(driver, url):
    """The sorted outcomes PROBE saw from `url` (None if it never finished)."""
    driver.get(url)
    return wait_for(lambda: driver.title if driver.title.count(",") == 3 and "partly" not in driver.title
                    else None, 8) or driver.title


def own_overlay(driver):
    """An overlay of the user's own, served from another port, reads the
    state once its origin is in MirrorOrigins, and nothing without; no other
    origin, nor `null`, reads anything, and none presses."""
    site = PageServer({"/probe.html": PROBE.encode()})
    allowed = "http://localhost:%d" % site.port
    applet = Applet(register_manager=False,
                    scenario_text='server "Overlay Server"\njoin 2 Alice channel 1\n'
                                  "join 3 Bob channel 1\nspeak 3 on\n",
                    settings='"MirrorOrigins"="%s http://127.0.0.1:1"\n' % allowed)
    mirror = applet.url.rstrip("/")
    try:
        check(wait_for(applet.state, 10) is not None, "the mirror answers")
        before = applet.flag_writes()
        driver.get("%s/who-is-talking.html?mirror=%s" % (allowed, mirror))
        talkers = wait_for(lambda: driver.execute_script(
            "return [...document.querySelectorAll('#talkers li')].map(l => l.textContent + ':' + l.className).join(',')"), 8)
        check(talkers == "Bob:now", "the example overlay from another port shows who talks (%s)" % talkers)
        if os.environ.get("MURMUREL_SCREENSHOT_DIR"):
            driver.set_window_size(480, 200)
            driver.save_screenshot(os.path.join(os.environ["MURMUREL_SCREENSHOT_DIR"], "mirror-own-overlay.png"))
            driver.set_window_size(800, 400)
        seen = probe(driver, "%s/probe.html?mirror=%s" % (allowed, mirror))
        check(seen == "page refused,press refused,state ok,stream ok",
              "the allowed origin reads the state and the stream, not the page, and cannot press (%s)" % seen)
        data_url = "data:text/html;base64," + base64.b64encode(PROBE.replace(
            "new URLSearchParams(location.search).get('mirror')", "'%s'" % mirror).encode()).decode()
        for name, url in (("the same port by another name", "http://127.0.0.1:%d/probe.html?mirror=%s" % (site.port, mirror)),
                          ("another port", None),
                          ("a file page (null)", data_url)):
            if url is None:
                other = PageServer({"/probe.html": PROBE.encode()})
                url = "http://localhost:%d/probe.html?mirror=%s" % (other.port, mirror)
            seen = probe(driver, url)
            if name == "another port":
                other.close()
            check(seen == "page refused,press refused,state refused,stream refused",
                  "%s reads nothing and presses nothing (%s)" % (name, seen))
        time.sleep(0.6)
        check(applet.flag_writes() == before, "no foreign page pressed a button")
        # The same overlay on a run without the setting reads nothing.
        applet.process.kill()
        applet.process.wait()
        applet.write_settings("")
        applet.start()
        check(wait_for(applet.state, 10) is not None, "the mirror answers again")
        driver.get("%s/who-is-talking.html?mirror=%s" % (allowed, mirror))
        seen = probe(driver, "%s/probe.html?mirror=%s" % (allowed, mirror))
        check(seen == "page refused,press refused,state refused,stream refused",
              "without MirrorOrigins the overlay's origin reads nothing (%s)" % seen)
    finally:
        applet.stop()
        site.close()


def custom_style(driver, applet):
    """A streaming program's custom CSS is an inserted <style>: it applies;
    an inserted inline script still does not run."""
    driver.get(applet.url)
    wait_for(lambda: page_shows_frames(driver), 10)
    applied = driver.execute_script("""
      const style = document.createElement('style');
      style.textContent = 'body { background-color: rgb(1, 2, 3) !important }';
      document.head.appendChild(style);
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.head.appendChild(script);
      return getComputedStyle(document.body).backgroundColor;""")
    check(applied == "rgb(1, 2, 3)", "an inserted <style> takes effect (%s)" % applied)
    time.sleep(0.2)
    check(driver.execute_script("return window.inlineRan === undefined"), "an inserted inline script is refused")


def stream_end_and_return(driver, applet):
    driver.get(applet.url)
    wait_for(lambda: page_shows_frames(driver), 10)
    applet.process.kill()
    applet.process.wait()
    check(wait_for(lambda: "stopped" in status_text(driver), 5),
          "the page says plainly that the applet stopped")
    applet.start()
    check(wait_for(lambda: "Live" in status_text(driver) or "Raised" in status_text(driver), 15),
          "the page reconnects when the applet is back")


def without_manager(driver):
    applet = Applet(register_manager=False)
    try:
        check(wait_for(applet.state, 10) is not None, "the mirror answers without an LCD manager")
        driver.get(applet.url + "?theme=backlit")
        check(wait_for(lambda: page_shows_frames(driver), 10), "the page shows frames without an LCD manager")
        state = wait_for(lambda: (lambda s: s if s and s["connected"] else None)(applet.state()), 5)
        check(state is not None and state["lines"][0] == "Browser Server", "the applet is live: connected")
        joined = wait_for(lambda: (lambda s: s if s and "+Bob" in s["events"] else None)(applet.state()), 10)
        check(joined is not None, "the join comes through without an LCD manager")
        lit = driver.execute_script("""
          const d = document.getElementById('lcd').getContext('2d').getImageData(0, 0, 160, 43).data;
          let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] === 168) n++; return n;""")
        check(lit > 100, "the canvas shows the page (%d lit pixels)" % lit)
        check(not os.path.exists(applet.recording), "no LCD manager recorded anything")
        # Without ?scale the LCD takes the largest whole scale that fits.
        fit = driver.execute_script("""
          const c = document.getElementById('lcd'), s = window.murmurelMirror.scale;
          const room = innerHeight - document.getElementById('controls').offsetHeight - 8;
          return [s, c.clientWidth === 160 * s && c.clientHeight === 43 * s,
                  160 * s <= innerWidth - 8 && 43 * s <= room,
                  160 * (s + 1) > innerWidth - 8 || 43 * (s + 1) > room];""")
        check(fit[0] >= 2 and all(fit[1:]), "the window picks the largest whole scale (%s)" % fit)
    finally:
        applet.stop()


def hidden_page(driver):
    """TeamSpeak not running with HideWhenTSClosed set: the applet hides
    the page (priority 0), and the page says so."""
    applet = Applet(register_manager=False, scenario_text="state notrunning\n",
                    settings="\"HideWhenTSClosed\"=dword:00000001\n")
    try:
        # A loaded machine may take a moment to start the applet; a page
        # asked for before the mirror listens would show only the browser's
        # connection error.
        check(wait_for(applet.state, 10) is not None, "the mirror answers while TeamSpeak is not running")
        driver.get(applet.url)
        check(wait_for(lambda: "Hidden" in status_text(driver), 10),
              "the page says the applet hid the page (%s)" % status_text(driver))
        check(driver.execute_script("return document.getElementById('lcd-box').classList.contains('hidden')"),
              "the hidden page is shown faded")
        state = applet.state()
        check(state is not None and state["hidden"] and state["priority"] == 0, "state.json says hidden")
    finally:
        applet.stop()


def main():
    driver = browser()
    applet = None
    try:
        applet = with_keyboard(driver)
        foreign_page_attacks(driver, applet)
        custom_style(driver, applet)
        stream_end_and_return(driver, applet)
        applet.stop()
        applet = None
        without_manager(driver)
        hidden_page(driver)
        own_overlay(driver)
    finally:
        if applet is not None:
            applet.stop()
        driver.quit()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
