#!/bin/sh
# make demo: the Linux applet against the TeamSpeak stand-in (a lively
# scenario) and the LCD manager stand-in, whose emulator view shows the LCD
# in this terminal. Keys: 1 and 2 press the soft buttons (microphone and
# speaker mute), c asks the four settings questions, s writes a snapshot.
# The browser mirror runs too (MIRROR_PORT, default 43160). Ctrl-C ends it.
# Settings, log, lock and snapshots stay in build/linux/demo/.
# CLIENT=ts3 (make demo CLIENT=ts3) plays the same scenario through the
# ClientQuery simulator on 127.0.0.1:25639 (CQ_PORT) instead, and the applet
# reads it as it reads TeamSpeak 3, its key stored with /ClientQueryKey=.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
cmake --preset linux >/dev/null
cmake --build --preset linux --target murmurel TSRemote lcdmanager_sim lcdmanager_register \
  murmurel_icons clientquery_sim remoteapps_sim >/dev/null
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

cols=$(tput cols 2>/dev/null || echo 0)
if [ "$cols" -lt 162 ]; then
  echo "Note: the LCD view needs a terminal 162 columns wide (this one has $cols)."
fi
echo "Murmurel on a simulated keyboard LCD. Keys: 1 mic mute, 2 speaker mute,"
echo "c settings questions, s snapshot (into build/linux/demo). Ctrl-C ends."
port="${MIRROR_PORT:-43160}"
echo "The LCD in a browser: http://127.0.0.1:$port/  (themes: ?theme=backlit, amber,"
echo "transparent; ?scale=N; ?controls=0 for a bare view; /state.json as text)"
switch=""
if [ "$client" = ts3 ]; then
  cq_port="${CQ_PORT:-25639}"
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
  if [ "$cq_port" != 25639 ]; then
    echo "Set ClientQueryPort in $MURMUREL_HKCU_FILE to $cq_port for another port."
  fi
  switch="/Client=ts3"
elif [ "$client" = ts5 ]; then
  # TeamSpeak 5/6 through Remote Apps: the simulator plays the same
  # scenario on the default port 5899 (which the demo's settings leave as
  # it is), asks "the user" for 3 s, and has the mic button bound; the
  # speaker's is not, so button 2 shows how to bind it.
  build/linux/bin/remoteapps_sim --port 5899 --scenario "$MURMUREL_TS_SCENARIO" \
    --poll-ms 50 --approval delay=3000 --bind mic >"$demo/remoteapps.log" 2>&1 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT INT TERM
  sleep 1
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "The Remote Apps simulator could not listen on 127.0.0.1:5899 (see $demo/remoteapps.log)."
    exit 1
  fi
  echo "Through Remote Apps: the simulator listens on 127.0.0.1:5899 (its log: $demo/remoteapps.log)."
  switch="/Client=ts5"
elif [ -n "$client" ]; then
  switch="/Client=$client"
fi
sleep 2
started=$(date +%s)
build/linux/bin/murmurel "/Mirror=$port" $switch || true
# The applet never ends by itself: ending at once means another copy runs.
if [ $(( $(date +%s) - started )) -lt 2 ]; then
  echo "Murmurel ended at once: another demo is running (only one may run)."
fi
