#!/bin/sh
# make cpu-share: how much of one core the running applet takes (Linux
# build, in-process stand-ins, so their work counts too) on a busy server:
# 200 players, 32 of them in the user's channel, 4 speaking, server
# tracking on. The applet runs at its own pace (a pass, then 50 ms of
# sleep) for a warm-up of 5 s and then SECONDS (default 60) more; the
# share is its CPU time (all its threads) over that wall time, from
# /proc/PID/task/*/schedstat. The same is measured for sleep_floor, a
# process that only sleeps the applet's 50 ms twenty times a second: the
# kernel's part of each wake-up, a floor no pass can go below.
#
#   scripts/cpu-share.sh [SECONDS [BIN_DIR]]   (BIN_DIR: default build/linux/bin)
#
# CLIENT=ts3 (make cpu-share CLIENT=ts3): the same busy server served by the
# ClientQuery simulator, a process of its own as TeamSpeak 3 is (its time
# is not counted), and the applet set to read ClientQuery.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${2:-}
if [ -z "$bin" ]; then
  cmake --preset linux -S "$root" >/dev/null
  cmake --build --preset linux -j "${JOBS:-6}" --target murmurel TSRemote lcdmanager_sim \
    lcdmanager_register murmurel_icons sleep_floor clientquery_sim >/dev/null
  bin="$root/build/linux/bin"
fi

work=$(mktemp -d /tmp/murmurel-cpu.XXXXXX)
pid=
floor=
sim=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  if [ -n "$floor" ]; then kill "$floor" 2>/dev/null || true; wait "$floor" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Settings and the manager's registration in a registry of this run's own;
# the lock too, so a demo running beside it does not matter.
export MURMUREL_HKCU_FILE="$work/current_user.reg"
export MURMUREL_HKLM_FILE="$work/local_machine.reg"
export XDG_RUNTIME_DIR="$work"
unset MURMUREL_LCD_VIEW MURMUREL_LCD_RECORD MURMUREL_LCD_RECORD_ALL MURMUREL_LCD_LOG || true
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n"TrackServerUsers"=dword:00000001\n' \
  > "$MURMUREL_HKCU_FILE"
"$bin/lcdmanager_register" >/dev/null

# The busy server as a scenario: players 2 to 200, those up to 32 in the
# user's channel, privileges of every kind, 2 to 5 speaking.
scenario="$work/busy.txt"
{
  echo 'server "Busy Server"'
  echo 'channel 1 Lobby'
  echo 'channel 2 Elsewhere'
  echo 'user 1 Me channel 1'
  id=2
  while [ $id -le 200 ]; do
    channel=2
    [ $id -le 32 ] && channel=1
    echo "join $id Player$id channel $channel cp $((id % 3)) sp $((id % 5))"
    id=$((id + 1))
  done
  for id in 2 3 4 5; do echo "speak $id on"; done
} > "$scenario"
export MURMUREL_TS_SCENARIO="$scenario"

client=${CLIENT:-ts2}
if [ "$client" = ts3 ]; then
  "$bin/clientquery_sim" "$scenario" 0 - >"$work/sim.txt" 2>&1 &
  sim=$!
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    grep -q '^port ' "$work/sim.txt" 2>/dev/null && break
    sleep 0.5
  done
  cq_port=$(sed -n 's/^port //p' "$work/sim.txt")
  [ -n "$cq_port" ] || { echo "the ClientQuery simulator did not start:"; cat "$work/sim.txt"; exit 1; }
  printf '"VoiceClient"="ts3"\n"ClientQueryKey"="SIMK-EY00-0000-0000"\n"ClientQueryPort"=dword:%08x\n' \
    "$cq_port" >> "$MURMUREL_HKCU_FILE"
fi

"$bin/murmurel" </dev/null >"$work/out.txt" 2>&1 &
pid=$!
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the applet ended early:"; cat "$work/out.txt"; exit 1
fi

# schedstat: nanoseconds on a CPU, first field, summed over the threads.
# Wall time from the kernel's clock in the same units.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
now_ns() { awk '{printf "%.0f", $1 * 1000000000}' /proc/uptime; }

floor_share=n/a
if [ -x "$bin/sleep_floor" ]; then
  "$bin/sleep_floor" &
  floor=$!
  sleep 1
fi
cpu0=$(cpu_ns "$pid"); wall0=$(now_ns); rss0=$(rss_kib)
[ -n "$floor" ] && floor0=$(cpu_ns "$floor")
sleep "$seconds"
cpu1=$(cpu_ns "$pid"); wall1=$(now_ns); rss1=$(rss_kib)
if [ -n "$floor" ]; then
  floor1=$(cpu_ns "$floor")
  floor_share=$(awk -v c0="$floor0" -v c1="$floor1" -v w0="$wall0" -v w1="$wall1" \
    'BEGIN { printf "%.3f %%", (c1 - c0) * 100 / (w1 - w0) }')
fi

awk -v c0="$cpu0" -v c1="$cpu1" -v w0="$wall0" -v w1="$wall1" -v r0="$rss0" -v r1="$rss1" -v b="$bin" -v f="$floor_share" -v cl="$client" 'BEGIN {
  printf "cpu-share: %s/murmurel (%s) on the busy server: %.3f %% of one core over %.1f s (%.1f ms of CPU); resident %d KiB -> %d KiB\n",
    b, cl, (c1 - c0) * 100 / (w1 - w0), (w1 - w0) / 1e9, (c1 - c0) / 1e6, r0, r1
  printf "cpu-share: floor (a process that only sleeps 50 ms, twenty times a second): %s of one core\n", f }'
