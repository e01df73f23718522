#!/bin/sh
# make huge-server CLIENTS=N: the Linux applet against a Remote Apps client
# whose server has N clients beside the user (default 30,000), all in the
# auth answer's snapshot. The applet starts first, with nothing listening
# on its Remote Apps port, and settles for 5 s; then the simulator starts
# and the applet takes the snapshot; SECONDS (default 60) later the script
# reports: the applet's resident memory before, after and at its peak
# (VmRSS, VmHWM of /proc/PID/status), how many auth requests the simulator
# got in that minute, and the last frame the page showed, as text.
#
#   scripts/huge-server.sh [CLIENTS [SECONDS [BIN_DIR]]]   (BIN_DIR: default build/linux/bin)
set -eu
clients=${1:-30000}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${3:-}
if [ -z "$bin" ]; then
  cmake --preset linux -S "$root" >/dev/null
  cmake --build --preset linux -j "${JOBS:-6}" --target murmurel TSRemote lcdmanager_sim \
    lcdmanager_register murmurel_icons remoteapps_sim lcdview >/dev/null
  bin="$root/build/linux/bin"
fi

work=$(mktemp -d /tmp/murmurel-huge.XXXXXX)
pid=
sim=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A port of our own: taken from the kernel, then let go for the simulator.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

export MURMUREL_HKCU_FILE="$work/current_user.reg"
export MURMUREL_HKLM_FILE="$work/local_machine.reg"
export XDG_RUNTIME_DIR="$work"
export MURMUREL_LCD_RECORD="$work/frames.txt"
unset MURMUREL_LCD_VIEW MURMUREL_LCD_RECORD_ALL MURMUREL_LCD_LOG || true
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n"TrackServerUsers"=dword:00000001\n"VoiceClient"="ts5"\n"RemoteAppsPort"=dword:%08x\n"RemoteAppsKey"="huge-server-key"\n' \
  "$port" > "$MURMUREL_HKCU_FILE"
"$bin/lcdmanager_register" >/dev/null

scenario="$work/huge.txt"
printf 'server "Huge Server"\nchannel 1 Lobby\nuser 1 Me channel 1\njoin 2 Anna channel 1\nspeak 2 on\n' > "$scenario"

"$bin/murmurel" </dev/null >"$work/out.txt" 2>&1 &
pid=$!
sleep 5
kill -0 "$pid" 2>/dev/null || { echo "the applet ended early:"; cat "$work/out.txt"; exit 1; }
status() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
rss0=$(status VmRSS)

"$bin/remoteapps_sim" --port "$port" --scenario "$scenario" --known-key huge-server-key \
  --large "$clients" >"$work/sim.txt" 2>&1 &
sim=$!
sleep "$seconds"
kill -0 "$pid" 2>/dev/null || { echo "the applet ended:"; cat "$work/out.txt"; exit 1; }
rss1=$(status VmRSS)
peak=$(status VmHWM)
auths=$(grep -c '^auth ' "$work/sim.txt" || true)

echo "huge-server: $clients clients beside the user, $seconds s after the simulator started"
echo "huge-server: resident $rss0 KiB before, $rss1 KiB after (growth $((rss1 - rss0)) KiB), peak $peak KiB (peak growth $((peak - rss0)) KiB)"
echo "huge-server: auth requests the simulator got: $auths"
echo "huge-server: the page's last frame:"
"$bin/lcdview" "$MURMUREL_LCD_RECORD" --last 2>&1 | sed 's/^/  /'
