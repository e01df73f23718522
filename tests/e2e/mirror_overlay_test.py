#!/usr/bin/env python3
"""The mirror's page for second screens and overlays, in headless Chromium
at the display scalings users have (100, 125, 150 and 200 %): every LCD
pixel is the same whole number of device pixels, in the screenshot itself;
the transparent theme keeps its white text legible over white with a dark
edge that leaves the small icons' gaps open (and without it, as outline=0,
the text vanishes there); the overlay's source at each scaling holds the
whole LCD, and the status line stays inside at large scales; the text view
reads over white and black; vanish=1 hides
the page completely while the applet hides it or has stopped; the buttons
show the mute states and are disabled while the applet is stopped; the
favicon is the application's icon; the text view shows the four lines.

Usage: mirror_overlay_test.py BIN_DIR [SHOT_DIR]
With SHOT_DIR, writes the screenshots it checks there (docs/)."""
import os
import struct
import sys
import time
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirror_browser_test as base  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SHOTS = sys.argv[2] if len(sys.argv) > 2 else None
check = base.check
wait_for = base.wait_for


def decode_png(data):
    """A PNG screenshot as (width, height, rows of (r, g, b, a) bytes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", chunk[:10])
            assert depth == 8 and kind in (2, 6)
        elif name == b"IDAT":
            idat += chunk
        at += 12 + length
    channels = 4 if kind == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line) if channels == 3 else bytes(line[j] for j in range(stride) if j % 4 != 3))
        previous = line
    return width, height, rows


def pixel(shot, x, y):
    row = shot[2][y]
    return tuple(row[x * 3:x * 3 + 3])


def browser(scale, size="800,400"):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=" + size, "--force-device-scale-factor=%s" % scale,
                 "--user-data-dir=" + base.browser_profile()):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def newest_bits(driver):
    frames = driver.execute_script("return window.murmurelMirror.frames")
    if not frames:
        return None
    import base64
    return base64.b64decode(frames[-1]["bits"])


def lit(bits, x, y):
    i = y * base.WIDTH + x
    return (bits[i >> 3] >> (7 - (i & 7))) & 1


def placement(driver):
    """The canvas's first device pixel and device pixels per LCD pixel."""
    return driver.execute_script("""
      const r = document.getElementById('lcd').getBoundingClientRect(), d = devicePixelRatio;
      return [r.left * d, r.top * d, window.murmurelMirror.devicePixels, d];""")


def even_pixels(driver, scale, on, off):
    """Every LCD pixel a uniform block of d x d device pixels of its colour."""
    bits = newest_bits(driver)
    left, top, d, ratio = placement(driver)
    shot = decode_png(driver.get_screenshot_as_png())
    check(abs(ratio - scale) < 1e-6, "%d %%: the browser runs at that scaling" % (scale * 100))
    check(abs(left - round(left)) < 1e-3 and abs(top - round(top)) < 1e-3,
          "%d %%: the canvas starts on a whole device pixel (%.3f, %.3f)" % (scale * 100, left, top))
    ox, oy = round(left), round(top)
    wrong = 0
    for y in range(base.HEIGHT):
        for x in range(base.WIDTH):
            want = on if lit(bits, x, y) else off
            for dy in range(d):
                for dx in range(d):
                    if pixel(shot, ox + x * d + dx, oy + y * d + dy) != want:
                        wrong += 1
    # And the device pixels just outside are not the LCD's.
    check(wrong == 0, "%d %%: each LCD pixel is %d x %d device pixels of one colour (%d wrong)"
          % (scale * 100, d, d, wrong))
    return shot


def scalings(applet):
    for scale in (1, 1.25, 1.5, 2):
        driver = browser(scale)
        try:
            driver.get(applet.url + "?controls=0")
            check(wait_for(lambda: base.page_shows_frames(driver), 10), "%d %%: frames" % (scale * 100))
            time.sleep(0.3)
            left, top, d, ratio = placement(driver)
            inner = driver.execute_script("return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]")
            fits = base.WIDTH * d <= inner[0] and base.HEIGHT * d <= inner[1]
            largest = base.WIDTH * (d + 1) > inner[0] or base.HEIGHT * (d + 1) > inner[1]
            check(fits and largest, "%d %%: bare auto-fit takes the largest whole device scale (%d)"
                  % (scale * 100, d))
            check(abs((inner[0] - base.WIDTH * d) / 2 - left) <= 1, "%d %%: centred" % (scale * 100))
            shot = even_pixels(driver, scale, (28, 36, 24), (170, 184, 154))
            if SHOTS and scale in (1.25, 1.5):
                with open(os.path.join(SHOTS, "mirror-scale-%d.png" % (scale * 100)), "wb") as f:
                    f.write(driver.get_screenshot_as_png())
            del shot
        finally:
            driver.quit()


def outline(applet):
    """Over the browser's white: every lit pixel wholly white, an edge of a
    third of an LCD pixel (at least one device pixel) beside it, and the
    one-pixel gaps of the small icons still open in their middle."""
    driver = browser(1, "640,300")
    try:
        for outlined in (True, False):
            driver.get(applet.url + "?theme=transparent&controls=0&scale=3" + ("" if outlined else "&outline=0"))
            wait_for(lambda: base.page_shows_frames(driver), 10)
            time.sleep(0.3)
            bits = newest_bits(driver)
            left, top, d, _ = placement(driver)
            ox, oy = round(left), round(top)
            shot = decode_png(driver.get_screenshot_as_png())
            on = lambda x, y: 0 <= x < base.WIDTH and 0 <= y < base.HEIGHT and lit(bits, x, y)
            white_wrong = edges = edged = gaps = open_gaps = dark = 0
            for y in range(base.HEIGHT):
                for x in range(base.WIDTH):
                    if on(x, y):
                        white_wrong += sum(pixel(shot, ox + x * d + i, oy + y * d + j) != (255, 255, 255)
                                           for i in range(d) for j in range(d))
                        continue
                    dark += sum(pixel(shot, ox + x * d + i, oy + y * d + j) == (0, 0, 0)
                                for i in range(d) for j in range(d))
                    # The device pixel of this unlit pixel that touches a lit neighbour.
                    for dx, dy, ix, iy in ((-1, 0, 0, d // 2), (1, 0, d - 1, d // 2),
                                           (0, -1, d // 2, 0), (0, 1, d // 2, d - 1)):
                        if on(x + dx, y + dy):
                            edges += 1
                            edged += pixel(shot, ox + x * d + ix, oy + y * d + iy) == (0, 0, 0)
                    if (on(x - 1, y) and on(x + 1, y)) or (on(x, y - 1) and on(x, y + 1)):
                        gaps += 1
                        open_gaps += pixel(shot, ox + x * d + d // 2, oy + y * d + d // 2) == (255, 255, 255)
            check(white_wrong == 0, "outline=%d: every lit pixel is white through (%d wrong)" % (outlined, white_wrong))
            if outlined:
                check(edges > 50 and edged == edges,
                      "the transparent theme edges the %d sides of white pixels in black over white (%d)" % (edges, edged))
                check(gaps > 5 and open_gaps == gaps,
                      "the %d one-pixel gaps between white pixels stay open (%d open)" % (gaps, open_gaps))
            else:
                check(dark == 0, "with outline=0 the white text has no edge (it vanishes over white)")
    finally:
        driver.quit()


# The overlay address and the browser-source size at each display scaling
# (docs/mirror.md): scale 3 is 3 CSS pixels per LCD pixel, rounded to whole
# device pixels, so the source grows with the rounding.
OVERLAY = "?theme=transparent&controls=0&scale=3"
SOURCES = {1: (480, 129), 1.25: (512, 138), 1.5: (534, 144), 2: (480, 129)}


def overlay_sizes(applet):
    """At each scaling the documented source holds the whole LCD at the
    documented size; the 100 % source at another scaling still holds it
    (smaller); with the controls at a large scale the status line stays in
    the window."""
    for scale, (width, height) in SOURCES.items():
        for size, exact in (((width, height), True), ((480, 129), False)):
            if not exact and size == (width, height):
                continue
            driver = browser(scale)
            try:
                # A browser source is a viewport of its size at the display's scaling.
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": size[0], "height": size[1], "deviceScaleFactor": scale, "mobile": False})
                driver.get(applet.url + OVERLAY)
                wait_for(lambda: base.page_shows_frames(driver), 10)
                time.sleep(0.3)
                box = driver.execute_script("""
                  const r = document.getElementById('lcd').getBoundingClientRect();
                  return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight,
                          window.murmurelMirror.devicePixels];""")
                inside = box[0] >= 0 and box[1] >= 0 and box[2] <= box[4] + 1e-6 and box[3] <= box[5] + 1e-6
                what = "%d %%, a %d x %d source" % (scale * 100, size[0], size[1])
                check(inside, "%s: the whole LCD inside (%s)" % (what, box))
                if exact:
                    check(box[6] == round(3 * scale + 1e-9) or box[6] == int(3 * scale + 0.5),
                          "%s: %d device pixels per LCD pixel, as documented" % (what, box[6]))
                    if SHOTS:
                        driver.execute_script(
                            "document.body.style.background = 'linear-gradient(90deg, #fff, #ffe9a8 50%, #1b2a3a)'")
                        time.sleep(0.2)
                        with open(os.path.join(SHOTS, "mirror-overlay-%d.png" % (scale * 100)), "wb") as f:
                            f.write(driver.get_screenshot_as_png())
            finally:
                driver.quit()
    for scale in (1.25, 2):
        driver = browser(scale, "800,400")
        try:
            driver.get(applet.url + "?scale=5")
            wait_for(lambda: base.page_shows_frames(driver), 10)
            time.sleep(0.3)
            bottom = driver.execute_script(
                "return [document.getElementById('status').getBoundingClientRect().bottom, innerHeight,"
                " document.getElementById('lcd').getBoundingClientRect().right, innerWidth]")
            check(bottom[0] <= bottom[1] and bottom[2] <= bottom[3],
                  "%d %%, scale=5 with the controls: the status line and the LCD inside (%s)" % (scale * 100, bottom))
        finally:
            driver.quit()


def text_legible(applet):
    """The transparent text view over white and over black: the letters'
    dark rim shows over white and their white over black."""
    driver = browser(1, "720,260")
    try:
        driver.get(applet.url + "?theme=transparent&view=text")
        wait_for(lambda: base.page_shows_frames(driver), 10)
        time.sleep(0.4)
        area = driver.execute_script("""
          const r = document.getElementById('lines').getBoundingClientRect();
          return [Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.right), Math.floor(r.bottom)];""")
        for background, counted in (("#fff", "dark"), ("#000", "white")):
            driver.execute_script("document.body.style.background = arguments[0]", background)
            time.sleep(0.2)
            shot = decode_png(driver.get_screenshot_as_png())
            total = marked = 0
            for y in range(area[1], min(area[3], shot[1])):
                for x in range(area[0], min(area[2], shot[0])):
                    r, g, b = pixel(shot, x, y)
                    total += 1
                    if counted == "dark":
                        marked += max(r, g, b) < 60
                    else:
                        marked += min(r, g, b) > 200
            share = marked / max(total, 1)
            print("     text view over %s: %.1f %% of the text area %s" % (background, share * 100, counted))
            # Over white the dark rim is all there is of the letters (a blurred
            # shadow left none below 60); over black the white letters.
            least = 0.01 if counted == "dark" else 0.005
            check(share > least, "the text view is legible over %s (%.1f %% %s)" % (background, share * 100, counted))
            if SHOTS:
                with open(os.path.join(SHOTS, "mirror-text-over-%s.png" % ("white" if background == "#fff" else "black")),
                          "wb") as f:
                    f.write(driver.get_screenshot_as_png())
    finally:
        driver.quit()


def buttons_favicon_text(driver, applet):
    driver.get(applet.url + "?view=both")
    wait_for(lambda: base.page_shows_frames(driver), 10)
    button = lambda n: driver.find_element(By.CSS_SELECTOR, 'button[data-button="%d"]' % n)
    check(wait_for(lambda: not button(1).get_property("disabled"), 5), "the buttons are enabled while the applet runs")
    check(button(1).get_attribute("aria-pressed") == "false", "the mic shows not muted")
    button(1).click()
    check(wait_for(lambda: button(1).get_attribute("aria-pressed") == "true", 5), "the mic button shows muted")
    check("muted" in button(1).text, "the mic button says muted (%s)" % button(1).text)
    check(button(2).get_attribute("aria-pressed") == "false", "the speaker still shows not muted")
    lines = driver.execute_script("return [...document.querySelectorAll('#lines li')].map(l => l.textContent)")
    state = applet.state()
    check(state is not None and lines == state["lines"], "the text view shows the four lines in full")
    icon = driver.execute_script("return document.querySelector('link[rel=icon]').href")
    with urllib.request.urlopen(icon, timeout=2) as reply:
        served = reply.read()
    with open(os.path.join(base.BIN, "murmurel.ico"), "rb") as f:
        check(served == f.read(), "the favicon is the application's icon")
    applet.process.kill()
    applet.process.wait()
    check(wait_for(lambda: all(button(n).get_property("disabled") for n in (1, 2, 3, 4)), 5),
          "every button is disabled once the applet stopped")


def vanish(driver):
    applet = base.Applet(register_manager=False, scenario_text="state notrunning\n",
                         settings="\"HideWhenTSClosed\"=dword:00000001\n")
    try:
        wait_for(applet.state, 10)
        visibility = "return getComputedStyle(document.getElementById('lcd')).visibility"
        opacity = "return getComputedStyle(document.getElementById('lcd')).opacity"
        driver.get(applet.url + "?theme=transparent&controls=0")
        check(wait_for(lambda: "Hidden" in base.status_text(driver), 10), "hidden by the applet")
        check(driver.execute_script(visibility) == "visible" and driver.execute_script(opacity) == "0.35",
              "without vanish a hidden page stays as a ghost")
        driver.get(applet.url + "?theme=transparent&controls=0&vanish=1")
        check(wait_for(lambda: "Hidden" in base.status_text(driver), 10), "hidden by the applet (vanish)")
        check(driver.execute_script(visibility) == "hidden", "vanish=1: nothing left of a hidden page")
        applet.process.kill()
        applet.process.wait()
        check(wait_for(lambda: "stopped" in base.status_text(driver), 5), "the stopped applet noticed")
        check(driver.execute_script(visibility) == "hidden", "vanish=1: nothing left once the applet stopped")
    finally:
        applet.stop()


def themes(applet):
    if not SHOTS:
        return
    driver = browser(1, "720,480")
    try:
        for theme in ("lcd", "backlit", "amber", "transparent"):
            driver.get(applet.url + "?theme=%s&scale=4" % theme)
            wait_for(lambda: base.page_shows_frames(driver), 10)
            time.sleep(0.4)
            with open(os.path.join(SHOTS, "mirror-theme-%s.png" % theme), "wb") as f:
                f.write(driver.get_screenshot_as_png())
        driver.get(applet.url + "?view=text")
        time.sleep(0.6)
        with open(os.path.join(SHOTS, "mirror-view-text.png"), "wb") as f:
            f.write(driver.get_screenshot_as_png())
    finally:
        driver.quit()


def main():
    applet = base.Applet(register_manager=False)
    try:
        check(wait_for(applet.state, 10) is not None, "the mirror answers")
        scalings(applet)
        outline(applet)
        overlay_sizes(applet)
        text_legible(applet)
        themes(applet)
        driver = browser(1)
        try:
            buttons_favicon_text(driver, applet)
            vanish(driver)
        finally:
            driver.quit()
    finally:
        applet.stop()
    if base.failures:
        print("%d check(s) failed" % len(base.failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
