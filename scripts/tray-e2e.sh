#!/bin/sh
# Runs the notification-area test program (murmurel_tray_e2e.exe) the way
# a user meets the icon: on a virtual X display of its own (Xvfb), in a
# fresh Wine prefix whose programs all share one virtual desktop with
# Wine's taskbar and notification area ("shell"), and with Wine's browser
# launcher pointed at a recorder, so "open in the browser" opens nothing
# but leaves the address behind.
#   scripts/tray-e2e.sh PROGRAM [SHOTS_DIR]
# With MURMUREL_TRAY_DPI (for example "96 120 144") the program runs once
# per DPI, in that order (tests/e2e/dpi_e2e.cpp).
# With SHOTS_DIR, screenshots of the notification area, of the menu and of
# the page the menu's "open" showed (headless Chromium) are written there
# as PNG files.
set -e
program=$1
shots=${2:-}
work=$(mktemp -d /tmp/murmurel-tray.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
xvfb=""
trap cleanup EXIT

# A display number nobody uses; Xvfb says when it is ready.
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  sleep 1
  if kill -0 "$xvfb" 2>/dev/null; then export DISPLAY=":$n"; break; fi
  xvfb=""
done
[ -n "$xvfb" ] || { echo "no virtual display could be started" >&2; exit 1; }

wineboot -i >/dev/null 2>&1 || true
wineserver -w || true
# Every program of the prefix on the "shell" desktop: a taskbar with its
# notification area, as Explorer's.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f >/dev/null 2>&1
cat >"$work/browser.sh" <<'EOS'
#!/bin/sh
printf '%s\n' "$1" >> "$MURMUREL_TRAY_URLS_UNIX"
# With screenshots asked for, the page itself as a browser shows it: only
# the mirror's own address (a number alone after it), into page-PORT.png.
port=${1#http://127.0.0.1:}
port=${port%/}
if [ -n "$MURMUREL_TRAY_SHOTS_UNIX" ] && [ -n "$port" ] && [ -z "$(printf '%s' "$port" | tr -d 0-9)" ]; then
  sandbox=""
  [ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
  profile=$(mktemp -d /tmp/murmurel-chromium.XXXXXX)
  ( chromium --headless --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync $sandbox --user-data-dir="$profile" \
      --window-size=640,300 --timeout=3000 \
      --screenshot="$MURMUREL_TRAY_SHOTS_UNIX/page-$port.tmp.png" "http://127.0.0.1:$port/" \
      >/dev/null 2>&1
    mv "$MURMUREL_TRAY_SHOTS_UNIX/page-$port.tmp.png" "$MURMUREL_TRAY_SHOTS_UNIX/page-$port.png"
    rm -rf "$profile" ) &
fi
EOS
chmod +x "$work/browser.sh"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1
wineserver -w || true

export MURMUREL_TRAY_URLS_UNIX="$work/urls.txt"
: >"$MURMUREL_TRAY_URLS_UNIX"
MURMUREL_TRAY_URLS=$(winepath -w "$work/urls.txt" 2>/dev/null)
export MURMUREL_TRAY_URLS
if [ -n "$shots" ]; then
  mkdir -p "$work/shots"
  MURMUREL_TRAY_SHOTS=$(winepath -w "$work/shots" 2>/dev/null)
  MURMUREL_TRAY_SHOTS_UNIX="$work/shots"
  export MURMUREL_TRAY_SHOTS MURMUREL_TRAY_SHOTS_UNIX
fi
rc=0
if [ -n "${MURMUREL_TRAY_DPI:-}" ]; then
  # Once per DPI, in that order, with Wine's LogPixels set and Wine
  # restarted so that it takes; the runs share one results file.
  MURMUREL_DPI_RESULTS=$(winepath -w "$work/dpi.txt" 2>/dev/null)
  export MURMUREL_DPI_RESULTS
  : >"$work/dpi.txt"
  for dpi in $MURMUREL_TRAY_DPI; do
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
      /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w || true
    MURMUREL_DPI=$dpi wine "$program" --gtest_brief=1 || rc=$?
  done
else
  wine "$program" --gtest_brief=1 || rc=$?
fi
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  for f in "$work"/shots/*.bmp; do
    [ -e "$f" ] && convert "$f" "$shots/$(basename "$f" .bmp).png"
  done
  [ -e "$work/shots/tray-open-page.png" ] && cp "$work/shots/tray-open-page.png" "$shots/"
fi
exit $rc
