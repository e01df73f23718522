#!/bin/sh
# make demo: the Linux applet against the TeamSpeak stand-in (a lively
# scenario) and the LCD manager stand-in, whose emulator view shows the LCD
# in this terminal. Keys: 1 and 2 press the soft buttons (microphone and
# speaker mute), c asks the four settings questions, s writes a snapshot.
# The browser mirror runs too (MIRROR_PORT, default 43160). Ctrl-C ends it:
# the terminal's signals are off while it runs, so the view reads Ctrl-C as
# a key and ends the applet alone, and make ends quietly with status 0.
# Settings, log, lock and snapshots stay in build/linux/demo/.
# CLIENT=ts3 (make demo CLIENT=ts3) plays the same scenario through the
# ClientQuery simulator instead (on CQ_PORT, by default a free port), and
# the applet reads it as it reads TeamSpeak 3, its key stored with
# /ClientQueryKey=; CLIENT=ts5 through the Remote Apps simulator. The
# demo's settings name ports of its own for both, so a TeamSpeak of yours
# on 25639 or 5899 is never asked.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
echo "Building the demo (the first time takes a minute or two)..."
cmake --preset linux >/dev/null
cmake --build --preset linux --target murmurel TSRemote lcdmanager_sim lcdmanager_register \
  murmurel_icons clientquery_sim remoteapps_sim
client="${CLIENT:-}"
case "$client" in
  ""|ts2|ts3|ts5|auto) ;;
  *) echo "CLIENT is ts2, ts3, ts5 or auto, not $client"; exit 2 ;;
esac

demo="$root/build/linux/demo"
# The applet uses only folders no one else may write (whatever the umask).
mkdir -p "$demo" "$demo/run"
chmod go-w "$demo"
chmod 700 "$demo/run"
# The demo's own registry, log and runtime folder: the user's settings and
# log are left alone, and an applet the user runs is neither seen nor met.
export MURMUREL_HKCU_FILE="$demo/current_user.reg"
export MURMUREL_HKLM_FILE="$demo/local_machine.reg"
export XDG_CONFIG_HOME="$demo/config"
export XDG_STATE_HOME="$demo/state"
export XDG_RUNTIME_DIR="$demo/run"
export MURMUREL_TS_SCENARIO="${MURMUREL_TS_SCENARIO:-$root/sim/teamspeak/scenarios/demo.txt}"
export MURMUREL_LCD_VIEW=1
export MURMUREL_LCD_SNAPSHOT_DIR="$demo"
build/linux/bin/lcdmanager_register >/dev/null

# A free loopback port, or whether one is free.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port_is_free() {
  python3 -c 'import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)' "$1"
}
# The voice clients' ports in the demo's settings: the simulators' (below)
# or ports nobody listens on, never the well-known ones of a real TeamSpeak.
cq_port="${CQ_PORT:-$(free_port)}"
ra_port="$(free_port)"
python3 - "$MURMUREL_HKCU_FILE" "$cq_port" "$ra_port" <<'PY'
import os, re, sys
path, cq, ra = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
head = "[HKEY_CURRENT_USER\\Software\\Murmurel]"
text = open(path).read() if os.path.exists(path) else "Windows Registry Editor Version 5.00\n\n"
text = re.sub(r'^"(ClientQueryPort|RemoteAppsPort)"=.*\n', "", text, flags=re.M)
values = '"ClientQueryPort"=dword:%08x\n"RemoteAppsPort"=dword:%08x\n' % (cq, ra)
if head in text:
    text = text.replace(head + "\n", head + "\n" + values, 1)
else:
    text = text.rstrip("\n") + "\n\n" + head + "\n" + values + "\n"
open(path, "w").write(text)
PY

cols=$(tput cols 2>/dev/null || echo 0)
if [ "$cols" -lt 162 ]; then
  echo "The LCD view needs a terminal 162 columns wide; this one has $cols. Widen it and the"
  echo "view appears (until then it says so instead of drawing)."
fi
echo "Murmurel on a simulated keyboard LCD. Keys: 1 mic mute, 2 speaker mute,"
echo "c settings questions, s snapshot (into build/linux/demo). Ctrl-C ends the demo."
port="${MIRROR_PORT:-43160}"
mirror="/Mirror=$port"
if port_is_free "$port"; then
  echo "The LCD in a browser: http://127.0.0.1:$port/  (themes: ?theme=backlit, amber,"
  echo "transparent; ?scale=N; ?controls=0 for a bare view; /state.json as text)"
else
  echo "Port $port on 127.0.0.1 is in use, so the demo runs without the browser mirror."
  echo "Choose another port: make demo MIRROR_PORT=43161"
  mirror=""
fi
switch=""
if [ "$client" = ts3 ]; then
  build/linux/bin/clientquery_sim "$MURMUREL_TS_SCENARIO" "$cq_port" - >"$demo/clientquery.log" 2>&1 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT INT TERM
  sleep 1
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "The ClientQuery simulator could not listen on 127.0.0.1:$cq_port (see $demo/clientquery.log)."
    exit 1
  fi
  echo "Through ClientQuery: the simulator listens on 127.0.0.1:$cq_port (its log: $demo/clientquery.log)."
  # The simulator's key, stored the way a user stores theirs.
  build/linux/bin/murmurel "/ClientQueryKey=SIMK-EY00-0000-0000"
  switch="/Client=ts3"
elif [ "$client" = ts5 ]; then
  # TeamSpeak 5/6 through Remote Apps: the simulator plays the same
  # scenario on the demo's RemoteAppsPort, asks "the user" for 3 s, and has
  # the mic button bound; the speaker's is not, so button 2 shows how to
  # bind it.
  build/linux/bin/remoteapps_sim --port "$ra_port" --scenario "$MURMUREL_TS_SCENARIO" \
    --poll-ms 50 --approval delay=3000 --bind mic >"$demo/remoteapps.log" 2>&1 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT INT TERM
  sleep 1
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "The Remote Apps simulator could not listen on 127.0.0.1:$ra_port (see $demo/remoteapps.log)."
    exit 1
  fi
  echo "Through Remote Apps: the simulator listens on 127.0.0.1:$ra_port (its log: $demo/remoteapps.log)."
  switch="/Client=ts5"
elif [ -n "$client" ]; then
  switch="/Client=$client"
fi
sleep 2
# Ctrl-C is a key while the applet runs (the view ends the applet on it),
# so that neither this script nor make is interrupted.
if [ -t 0 ]; then
  saved_tty=$(stty -g)
  trap 'stty "$saved_tty"; kill ${sim:-} 2>/dev/null || true' EXIT
  stty -isig
fi
started=$(date +%s)
# shellcheck disable=SC2086
build/linux/bin/murmurel $mirror $switch || true
# The applet never ends by itself: ending at once means another copy runs.
if [ $(( $(date +%s) - started )) -lt 2 ]; then
  echo "Murmurel ended at once: another demo is running (only one may run)."
fi
echo "The demo has ended."
exit 0
