#!/bin/sh
# Runs a command beside the Linux build's ClientQuery simulator: starts it on
# a free loopback port with its standard world, exports the port as
# MURMUREL_CQSIM_PORT, runs the command and stops the simulator after it.
# The Windows end-to-end tests run this way, so that murmurel.exe under Wine
# meets the simulator running natively (a native process started from
# inside Wine could not be ended from there).
#
#   scripts/with-clientquery-sim.sh SIMULATOR COMMAND...
set -eu
sim_program=$1
shift
if [ ! -x "$sim_program" ]; then
  exec "$@"
fi
out=$(mktemp /tmp/murmurel-cqsim.XXXXXX)
"$sim_program" - 0 - >"$out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$out"' EXIT INT TERM
port=
for _ in $(seq 1 50); do
  port=$(sed -n 's/^port //p' "$out")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the ClientQuery simulator did not start:" >&2
  cat "$out" >&2
  exit 1
fi
export MURMUREL_CQSIM_PORT="$port"
status=0
"$@" || status=$?
# What the applet asked the simulator to change, for the run's log.
sed -n 's/^clientupdate/native ClientQuery simulator applied: clientupdate/p' "$out" >&2
exit "$status"
