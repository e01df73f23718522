#!/bin/sh
# Runs a Windows program under Wine. Each test run gets its own prefix
# (make test exports one); a bare call makes a throw-away prefix.
set -e
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them, and they would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ -z "$WINEPREFIX" ]; then
  WINEPREFIX=$(mktemp -d /tmp/murmurel-wine.XXXXXX)
  export WINEPREFIX
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
fi
# The prefix is made on first use; do it quietly before the program runs.
# Tests run side by side in one prefix: the first one makes it while the
# others wait, or one would start while another's prefix is half made
# ("could not load kernel32.dll").
mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX/.murmurel-made.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
flock -u 9
exec 9>&-
wine "$@"
