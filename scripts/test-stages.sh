#!/bin/sh
# make test's stages (the steps of make test-linux, test-windows,
# test-asan, test-tsan, test-fuzz and reproducible): each build compiled,
# then its tests run. The tests mostly wait (on applets they start,
# browsers, Wine), the compiler never does, so while one stage's tests run
# the next stage compiles beside them at the idle priority (SCHED_IDLE,
# chrt --idle): a waking test takes the processor from the compiler at
# once rather than after its time slice, and the compiler takes what the
# tests leave. A stage's test output is kept in build/stage-logs/
# and printed whole once its tests end; the first stage that fails ends
# the run (after the build beside it).
#   scripts/test-stages.sh JOBS
set -u
jobs=${1:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
logs=build/stage-logs
mkdir -p "$logs"

# Where the idle policy cannot be had, the lowest nice value instead.
idle="chrt --idle 0"
$idle true 2>/dev/null || idle="nice -n 19"

build() {  # the build of one stage, by name; $2 "idle" for the idle priority
  n=""
  [ "${2:-}" = idle ] && n=$idle
  case $1 in
    linux) $n cmake --preset linux >/dev/null && $n cmake --build --preset linux -j "$jobs" ;;
    asan) $n cmake --preset linux-asan >/dev/null &&
          $n cmake --build --preset linux-asan -j "$jobs" ;;
    tsan) $n cmake --preset linux-tsan >/dev/null &&
          $n cmake --build --preset linux-tsan -j "$jobs" --target murmurel_tests murmurel_soak ;;
    fuzz) $n cmake --preset linux-fuzz >/dev/null &&
          $n cmake --build --preset linux-fuzz -j "$jobs" --target murmurel_fuzz_targets ;;
    windows) $n cmake --preset windows >/dev/null && $n cmake --build --preset windows -j "$jobs" ;;
    # The second build of murmurel.exe and the comparison (the Windows
    # build's own, made before, is only read).
    reproducible) $n scripts/check-reproducible.sh "$jobs" ;;
  esac
}

run_tests() {  # the tests of one stage, by name
  case $1 in
    # Three tests a core: the Linux tests are mostly asleep (the shards of
    # the test programs, the applets and browsers they start).
    linux) ctest --preset linux -j "$((jobs * 3))" ;;
    asan) ctest --preset linux-asan -j "$((jobs * 3))" ;;
    tsan) ctest --preset linux-tsan -j "$((jobs * 2))" ;;
    fuzz) ctest --preset linux-fuzz -j "$jobs" ;;
    # One a core: most of them make a Wine prefix of their own (1.3 GB
    # each); beside the sanitizer build they end long before it anyway.
    windows) make --no-print-directory run-windows-tests JOBS="$jobs" ;;
  esac
}

running=""  # the stage whose tests run in the background
pid=""
finish() {  # waits for the running stage's tests, prints them, fails the run on a failure
  [ -n "$running" ] || return 0
  wait "$pid"
  rc=$?
  echo "==== tests of stage $running (exit status $rc)"
  cat "$logs/$running.log"
  if [ "$rc" -ne 0 ]; then
    echo "stage $running: tests failed" >&2
    exit "$rc"
  fi
  running=""
}

# The Windows build comes second, so that its tests (Wine's, the longest
# to wait) go beside the longest build, the sanitizers'; the fuzz targets'
# few seconds of tests go beside the last build, murmurel.exe's second.
for stage in linux windows asan tsan fuzz reproducible; do
  echo "==== build of stage $stage"
  if [ -n "$running" ]; then
    build "$stage" idle
  else
    build "$stage"
  fi
  brc=$?
  finish
  if [ "$brc" -ne 0 ]; then
    echo "stage $stage: build failed" >&2
    exit "$brc"
  fi
  case $stage in reproducible) continue ;; esac
  ( run_tests "$stage" ) >"$logs/$stage.log" 2>&1 &
  pid=$!
  running=$stage
done
finish
