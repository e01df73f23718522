#!/usr/bin/env python3
"""The channel view (/channel) in headless Chromium, against the applet
(a process of its own) over the TeamSpeak 2 stand-in: it follows a
scenario (a join appears, a speaker lights up and goes dark, a mute mark
appears, a leave goes, the view empties while not connected), the user's
own line is marked, a name's markup stays text, long names are cut with an
ellipsis; the only-speakers and speakers-first options; the transparent
theme keeps its text legible over a bright background with its dark edge
and is nothing at all while not connected; 125 % and 150 % keep the layout.

Usage: channel_view_test.py BIN_DIR [SHOT_DIR]
       channel_view_test.py --wine WINDOWS_BIN_DIR
With SHOT_DIR, writes a screenshot of each theme at 125 % over a bright
and a dark background there (docs/). With --wine, murmurel.exe runs under
Wine (in $WINEPREFIX, else a prefix of its own) and the scenario is
followed through its mirror."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

WINE = len(sys.argv) > 2 and sys.argv[1] == "--wine"
if WINE:
    sys.argv = [sys.argv[0], sys.argv[2]]

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirror_browser_test as base  # noqa: E402
import mirror_overlay_test as overlay  # noqa: E402

from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SHOTS = sys.argv[2] if len(sys.argv) > 2 else None
check = base.check
wait_for = base.wait_for
LONG = "Bartholomew-the-Unbelievably-Long"
MARKUP = "<b>Al</b><img src=x>"

# One cycle of 200 polls (about 10 s at 50 ms a pass) that repeats, so a
# browser that starts late meets the next cycle.
SCENARIO = (
    'server "View Server"\n'
    "channel 1 Lobby\n"
    "user 1 Me channel 1\n"
    "join 2 Alice channel 1\n"
    'join 4 "%s" channel 1\n'
    "join 5 %s channel 1\n"
    "repeat 200\n"
    "at 20 join 3 Bob channel 1\n"
    "at 50 speak 3 on\n"
    "at 80 speak 3 off\n"
    "at 100 flags 2 0x10\n"
    "at 120 leave 3\n"
    "at 140 flags 2 0\n"
    "at 150 state disconnected\n"
    "+1 state connected\n"
) % (MARKUP, LONG)

# Still: everyone with some state, for the screenshots.
STILL = (
    'server "View Server"\n'
    "channel 1 Lobby\n"
    "user 1 Me channel 1\n"
    "flags user 0x20\n"
    "join 2 Alice channel 1\n"
    "join 3 Bob channel 1 flags 0x10\n"
    'join 6 "J\xf6rg" channel 1 flags 0x08\n'
    "join 5 %s channel 1\n"
    "speak 6 on\n"
    "speak 5 on\n"
) % LONG


def lines(driver):
    """Each shown line: (id, name text, classes, marks)."""
    return driver.execute_script("""
      return Array.from(document.querySelectorAll('#channel li')).map((li) => [
        Number(li.dataset.id), li.querySelector('.name').textContent, li.className,
        Array.from(li.querySelectorAll('.mark')).map((m) => m.textContent)]);""")


def by_id(driver, wanted):
    for line in lines(driver):
        if line[0] == wanted:
            return line
    return None


def open_view(scale, query, size="480,320"):
    driver = overlay.browser(scale, size)
    return driver


def load(driver, applet, query):
    url = applet.url + "channel" + query
    # The applet may still be starting (under Wine, slowly): load until
    # the view is served.
    def served():
        try:
            driver.get(url)
        except WebDriverException:  # nothing listens yet
            return False
        return driver.execute_script("return !!window.murmurelChannel")
    return wait_for(served, 90 if WINE else 15, step=0.3)


class WineApplet:
    """murmurel.exe /Mirror=PORT /Client=ts2 under Wine over the TeamSpeak 2
    stand-in DLL beside it, no LCD manager: the mirror alone runs the
    applet."""

    def __init__(self, scenario_text):
        self.folder = tempfile.mkdtemp(prefix="murmurel-channel-wine-")
        self.own_prefix = not os.environ.get("WINEPREFIX")
        self.env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEARCH="win64")
        if self.own_prefix:
            self.env["WINEPREFIX"] = os.path.join(self.folder, "prefix")
        for name in ("MURMUREL_LCD_VIEW", "MURMUREL_LCD_RECORD", "DISPLAY"):
            self.env.pop(name, None)
        scenario = os.path.join(self.folder, "scenario.txt")
        with open(scenario, "w", encoding="latin-1") as f:
            f.write(scenario_text)
        self.env["MURMUREL_TS_SCENARIO"] = "Z:" + scenario.replace("/", "\\")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # TeamSpeak 2's library alone: the prefix's settings are shared with
        # the run's other tests, and the automatic choice would also ask the
        # well-known ClientQuery and Remote Apps ports.
        self.process = subprocess.Popen(["wine", "murmurel.exe", "/Mirror=%d" % self.port,
                                         "/Client=ts2"],
                                        cwd=base.BIN, env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        self.url = "http://127.0.0.1:%d/" % self.port

    def stop(self):
        # Its own session: the group is the program and what Wine started for it.
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        if self.own_prefix:
            subprocess.run(["wineserver", "-k"], env=self.env, check=False)
        shutil.rmtree(self.folder, ignore_errors=True)


def scenario_run(applet):
    driver = overlay.browser(1)
    try:
        check(load(driver, applet, ""), "the view is served at /channel")
        check(wait_for(lambda: by_id(driver, 2) is not None and by_id(driver, 3) is None, 20),
              "the channel is shown before Bob joins")
        me = by_id(driver, 1)
        check(me is not None and "self" in me[2].split(), "the user's own line is marked")
        odd = by_id(driver, 4)
        check(odd is not None and odd[1] == MARKUP, "a name's markup is shown as text: %r" % (odd,))
        check(driver.execute_script("return document.querySelectorAll('#channel img, #channel b')"
                                    ".length") == 0, "no element came from a name")
        check(wait_for(lambda: by_id(driver, 3) is not None, 15), "a join appears")
        check(wait_for(lambda: "speaking" in (by_id(driver, 3) or [0, 0, ""])[2].split(), 15),
              "a speaker lights up")
        state = driver.execute_script("return window.murmurelChannel.state")
        bob = [m for m in state["channel"] if m["id"] == 3]
        check(bool(bob) and bob[0]["speaking"], "the lit line is the feed's speaker")
        check(wait_for(lambda: by_id(driver, 3) is not None
                       and "speaking" not in by_id(driver, 3)[2].split(), 15),
              "the speaker goes dark")
        check(wait_for(lambda: "mic off" in (by_id(driver, 2) or [0, 0, "", []])[3], 15),
              "a mute mark appears")
        check(wait_for(lambda: by_id(driver, 3) is None, 15), "a leave goes")
        check(wait_for(lambda: lines(driver) == [], 15), "not connected: the view is empty")
        text = driver.find_element(By.TAG_NAME, "body").text
        check(text.strip() == "", "no error text while not connected (%r)" % text)
        check(wait_for(lambda: by_id(driver, 1) is not None, 15), "connected again: shown again")
        applet_order = [line[1] for line in lines(driver)]
        check(applet_order == sorted(applet_order), "by name (%s)" % applet_order)
    finally:
        driver.quit()


def only_speakers(applet):
    driver = overlay.browser(1)
    try:
        check(load(driver, applet, "?show=speakers"), "the view with show=speakers")
        check(wait_for(lambda: [line[0] for line in lines(driver)] == [3], 25),
              "only speakers: Bob alone while he speaks")
        check(wait_for(lambda: lines(driver) == [], 15), "only speakers: empty once he stops")
    finally:
        driver.quit()


def near(colour, want, slack=40):
    return all(abs(a - b) <= slack for a, b in zip(colour, want))


def transparent_over_bright(still):
    bright = {"r": 250, "g": 246, "b": 224, "a": 1}
    for outline in (True, False):
        driver = overlay.browser(1)
        try:
            driver.execute_cdp_cmd("Emulation.setDefaultBackgroundColorOverride", {"color": bright})
            query = "?theme=transparent" + ("" if outline else "&outline=0")
            check(load(driver, still, query), "transparent view served")
            check(wait_for(lambda: len(lines(driver)) == 5, 10), "transparent: five lines")
            time.sleep(0.3)
            box = driver.execute_script("""
              const r = document.querySelector('#channel li:nth-child(3) .name')
                .getBoundingClientRect();
              return [r.left, r.top, r.right, r.bottom];""")
            shot = overlay.decode_png(driver.get_screenshot_as_png())
            dark = white = 0
            for y in range(int(box[1]), int(box[3])):
                for x in range(int(box[0]), min(int(box[2]), shot[0])):
                    p = overlay.pixel(shot, x, y)
                    dark += near(p, (0, 0, 0), 60)
                    white += near(p, (255, 255, 255), 8)
            check(white > 20, "transparent: the name's white text is there (%d)" % white)
            if outline:
                check(dark > 20, "transparent: a dark edge around it over bright (%d)" % dark)
            else:
                check(dark == 0, "outline=0: no dark edge (%d)" % dark)
        finally:
            driver.quit()


def transparent_empty(applet):
    """While not connected the transparent view is nothing at all."""
    bright = {"r": 250, "g": 246, "b": 224, "a": 1}
    driver = overlay.browser(1)
    try:
        driver.execute_cdp_cmd("Emulation.setDefaultBackgroundColorOverride", {"color": bright})
        check(load(driver, applet, "?theme=transparent&backing=1"), "transparent view served")
        check(wait_for(lambda: lines(driver) == [], 10), "not running: no lines")
        shot = overlay.decode_png(driver.get_screenshot_as_png())
        other = sum(1 for y in range(0, shot[1], 3) for x in range(0, shot[0], 3)
                    if overlay.pixel(shot, x, y) != (250, 246, 224))
        check(other == 0, "not running: only the background shows (%d other pixels)" % other)
    finally:
        driver.quit()


def scaled(still):
    for scale in (1.25, 1.5):
        # Chromium keeps a window at least 500 CSS pixels wide.
        driver = overlay.browser(scale, "500,400")
        try:
            check(load(driver, still, "?size=40"), "%d %%: served" % (scale * 100))
            check(wait_for(lambda: len(lines(driver)) == 5, 10), "%d %%: five lines" % (scale * 100))
            check(driver.execute_script("return getComputedStyle(document.body).fontSize")
                  == "40px", "%d %%: size=40 sets the text size" % (scale * 100))
            check(driver.execute_script("return devicePixelRatio") == scale,
                  "%d %%: the browser runs at that scaling" % (scale * 100))
            fits = driver.execute_script("""
              const width = document.documentElement.clientWidth;
              return Array.from(document.querySelectorAll('#channel li')).every((li) => {
                const r = li.getBoundingClientRect();
                return r.right <= width + 0.5 && r.height < 2.2 * 40;
              }) && document.documentElement.scrollWidth <= width;""")
            check(fits, "%d %%: every line within the width, on one row" % (scale * 100))
            cut = driver.execute_script("""
              const n = Array.from(document.querySelectorAll('#channel .name'))
                .find((e) => e.textContent.startsWith('Bartholomew'));
              return [n.scrollWidth > n.clientWidth, getComputedStyle(n).textOverflow];""")
            check(cut[0] and cut[1] == "ellipsis", "%d %%: the long name is cut with an ellipsis"
                  % (scale * 100))
            marks = driver.execute_script("""
              const m = document.querySelector('#channel .mark');
              const r = m.getBoundingClientRect();
              return r.width > 0 && r.right <= document.documentElement.clientWidth;""")
            check(marks, "%d %%: the marks stay in view beside a long name" % (scale * 100))
            first = driver.execute_script("""
              return Array.from(document.querySelectorAll('#channel li')).map((li) =>
                Number(li.dataset.id));""")
            check(first == [2, 5, 3, 6, 1],
                  "%d %%: by name: %s" % (scale * 100, first))
        finally:
            driver.quit()
    driver = overlay.browser(1)
    try:
        check(load(driver, still, "?order=speakers"), "speakers first: served")
        check(wait_for(lambda: [line[0] for line in lines(driver)] == [5, 6, 2, 3, 1], 10),
              "speakers first: the long name and J\u00f6rg, then the others by name (%s)"
              % [line[0] for line in lines(driver)])
    finally:
        driver.quit()


def screenshots(still):
    backgrounds = {"bright": {"r": 250, "g": 246, "b": 224, "a": 1},
                   "dark": {"r": 24, "g": 26, "b": 32, "a": 1}}
    for theme in ("lcd", "backlit", "amber", "transparent"):
        for name, colour in backgrounds.items():
            if theme != "transparent" and name == "dark":
                continue  # the opaque themes paint their own background
            driver = overlay.browser(1.25, "625,300")
            try:
                driver.execute_cdp_cmd("Emulation.setDefaultBackgroundColorOverride",
                                       {"color": colour})
                load(driver, still, "?theme=" + theme)
                wait_for(lambda: len(lines(driver)) == 5, 10)
                time.sleep(0.3)
                suffix = theme if theme != "transparent" else "transparent-" + name
                with open(os.path.join(SHOTS, "channel-view-%s.png" % suffix), "wb") as f:
                    f.write(driver.get_screenshot_as_png())
            finally:
                driver.quit()


def main():
    if WINE:
        applet = WineApplet(SCENARIO)
        try:
            scenario_run(applet)
        finally:
            applet.stop()
        if base.failures:
            print("%d check(s) failed" % len(base.failures))
            return 1
        print("all checks passed")
        return 0
    applet = base.Applet(register_manager=False, scenario_text=SCENARIO)
    try:
        scenario_run(applet)
        only_speakers(applet)
    finally:
        applet.stop()
    still = base.Applet(register_manager=False, scenario_text=STILL)
    try:
        transparent_over_bright(still)
        scaled(still)
        if SHOTS:
            screenshots(still)
    finally:
        still.stop()
    gone = base.Applet(register_manager=False, scenario_text="state notrunning\n")
    try:
        transparent_empty(gone)
    finally:
        gone.stop()
    if base.failures:
        print("%d check(s) failed" % len(base.failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
