#!/bin/sh
# Runs a command beside the Linux build's simulators, each on a free
# loopback port, and stops them after it:
#   MURMUREL_CQSIM_PORT       the ClientQuery simulator, its standard world;
#   MURMUREL_CQSIM_TABS_PORT, MURMUREL_CQSIM_RECONNECT_PORT
#                             the ClientQuery simulator playing
#                             scenarios/tabs.txt, reconnect.txt once a
#                             client connected;
#   MURMUREL_RASIM_TABS_PORT, MURMUREL_RASIM_RECONNECT_PORT
#                             the Remote Apps simulator playing the same,
#                             its values as recorded answers have them and a
#                             connecting tab's name only in its info.
# The Windows end-to-end tests run this way, so that murmurel.exe under Wine
# meets the simulators running natively (a native process started from
# inside Wine could not be ended from there).
#
#   scripts/with-native-simulators.sh BINDIR COMMAND...
set -eu
bin=$1
shift
if [ ! -x "$bin/clientquery_sim" ] || [ ! -x "$bin/remoteapps_sim" ]; then
  exec "$@"
fi
# The tab scenarios' polls: slow enough that each tab stays in front for
# several of the applet's passes under Wine.
poll_ms=200
outs=
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  for out in $outs; do rm -f "$out"; done
}
trap cleanup EXIT INT TERM

# start NAME PATTERN PROGRAM ARGS...: the port it prints, by the sed pattern.
start() {
  name=$1
  pattern=$2
  shift 2
  out=$(mktemp /tmp/murmurel-sim.XXXXXX)
  outs="$outs $out"
  "$@" >"$out" 2>&1 &
  pids="$pids $!"
  port=
  for _ in $(seq 1 50); do
    port=$(sed -n "$pattern" "$out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "the simulator for $name did not start:" >&2
    cat "$out" >&2
    exit 1
  fi
  export "$name=$port"
}

start MURMUREL_CQSIM_PORT 's/^port //p' "$bin/clientquery_sim" - 0 -
cq_out=$out
for scenario in tabs reconnect; do
  upper=$(echo "$scenario" | tr a-z A-Z)
  start "MURMUREL_CQSIM_${upper}_PORT" 's/^port //p' "$bin/clientquery_sim" \
    "$bin/scenarios/$scenario.txt" 0 - --interval "$poll_ms" --wait-for-client
  start "MURMUREL_RASIM_${upper}_PORT" 's/^listening on 127.0.0.1://p' "$bin/remoteapps_sim" --port 0 \
    --scenario "$bin/scenarios/$scenario.txt" --poll-ms "$poll_ms" --style recorded \
    --names-in-info --wait-for-client
done

status=0
"$@" || status=$?
# What the applet asked the simulator to change, for the run's log.
sed -n 's/^clientupdate/native ClientQuery simulator applied: clientupdate/p' "$cq_out" >&2
exit "$status"
