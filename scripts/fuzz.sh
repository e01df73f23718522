#!/bin/sh
# make fuzz SECONDS=N: builds the linux-fuzz preset and runs each fuzz
# target for N seconds, one after the other, starting from its seed corpus
# (fuzz/corpus/<target>, never written) and what earlier runs found
# (build/linux-fuzz/fuzz-work/<target>/corpus). Prints executions and
# findings per target, each target's speed against its goal (a decoder
# target 10,000 executions per second, a session target 500) and the
# executions a 20-minute run would make at these speeds (goal: 10 million);
# exits non-zero when any target found something. JOBS (make fuzz JOBS=N)
# bounds the build's jobs, as in make test. Missing a speed goal is
# reported, not a failure: speed depends on the machine.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/linux-fuzz
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j "${JOBS:-$(nproc)}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$build/fuzz-work
summary=""
failed=0
targets=0
total=0
rates=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  program=$build/bin/fuzz_$target
  [ -x "$program" ] || continue
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  extra=""
  [ -f "fuzz/dict/$target.dict" ] && extra="-dict=fuzz/dict/$target.dict"
  # A TeamSpeak input is a whole session of polls: shorter ones run faster.
  [ "$target" = teamspeak ] && extra="$extra -max_len=1024"
  # Session targets (a stand-in kept from input to input) skip libFuzzer's
  # leak re-runs, which cost them much: the sanitizer build's tests and
  # soak check the same code for leaks. Decoder targets keep them. Their
  # inputs differ a hundredfold in running time (a session of a few polls
  # or frames, or of hundreds): scheduling the quick ones more made them
  # four to five times faster for the same coverage.
  case "$target" in
    teamspeak|lcd|remoteapps_session) extra="$extra -detect_leaks=0 -entropic_scale_per_exec_time=1"; goal=500 ;;
    cqsession) extra="$extra -max_len=4096"; goal=500 ;;
    *) goal=10000 ;;
  esac
  log=$work/$target/log.txt
  echo "fuzzing $target for $seconds s (log: $log)"
  rc=0
  # shellcheck disable=SC2086
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target/findings/" $extra "$work/$target/corpus" "$seeds" \
    >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  units=$(find "$work/$target/corpus" -type f | wc -l)
  found=$(find "$work/$target/findings" -type f | wc -l)
  if [ "$rc" -ne 0 ]; then
    failed=1
    grep -m1 -E "^==[0-9]+==ERROR|runtime error|fuzz check failed|ALARM|out-of-memory" "$log" || true
  fi
  verdict="below"
  [ "${rate:-0}" -ge "$goal" ] && verdict="meets"
  targets=$((targets + 1))
  total=$((total + ${runs:-0}))
  rates=$((rates + ${rate:-0}))
  summary="$summary$(printf '%-10s %8s s %12s runs %8s/s (%s the goal of %s/s) %6s in corpus %3s findings' \
    "$target" "$seconds" "${runs:-?}" "${rate:-?}" "$verdict" "$goal" "$units" "$found")
"
done
echo
printf '%s' "$summary"
# A 20-minute run gives each target its share of 1,200 s.
projected=$((rates * 1200 / (targets > 0 ? targets : 1)))
echo "executions in all: $total; at these speeds a 20-minute run makes $projected (goal: 10000000)"
[ "$failed" -eq 0 ] || { echo "findings are in $work/<target>/findings/"; exit 1; }
