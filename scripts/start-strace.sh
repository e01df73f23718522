#!/usr/bin/env bash
# Counts what one start of the Linux applet does to its settings hive:
# opens of the hive file for reading, renames onto it (each a rewrite) and
# fsyncs, from strace. Run twice in a row: the first start (no hive yet),
# then a second start over the hive the first left.
# Usage: scripts/start-strace.sh [BIN_DIR]   (default build/linux/bin)
set -euo pipefail
bin=${1:-build/linux/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/state" "$work/config"
export XDG_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
export MURMUREL_HKCU_FILE=$work/config/current_user.reg MURMUREL_HKLM_FILE=$work/config/local_machine.reg
"$bin/lcdmanager_register" >/dev/null
for start in first second; do
  strace -f -qq -e trace=openat,rename,renameat,renameat2,fsync -o "$work/trace" "$bin/murmurel" &
  applet=$!
  sleep 1.5
  "$bin/murmurel" /Quit
  wait "$applet" || true
  hive=$MURMUREL_HKCU_FILE
  reads=$(grep -c "openat(.*\"$hive\", O_RDONLY" "$work/trace" || true)
  writes=$(grep -E -c "rename(at2?)?\(.*\"$hive\"" "$work/trace" || true)
  fsyncs=$(grep -c "fsync(" "$work/trace" || true)
  echo "$start start: hive read $reads times, rewritten $writes times, fsync $fsyncs"
done
