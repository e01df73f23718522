#!/bin/sh
# The pass and page benchmarks of both builds, one after the other on the
# same core: the Linux build's murmurel_bench (medians of its repetitions)
# and the Windows build's murmurel_bench.exe under Wine (our own harness,
# medians too). Builds both first.
#
#   scripts/bench-both.sh [FILTER [CORE [REPETITIONS]]]
#
# Defaults: 'ConnectedPass|RemoteApps|PageDraw', core 2, 5 repetitions. The Windows
# program runs in a throw-away Wine prefix (scripts/wine-run.sh).
set -eu
filter=${1:-'ConnectedPass|RemoteApps|PageDraw'}
core=${2:-2}
repetitions=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-4}

cmake --preset linux -S "$root" >/dev/null
cmake --build --preset linux -j "$jobs" --target murmurel_bench >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build --preset windows -j "$jobs" --target murmurel_bench >/dev/null

echo "== Linux: build/linux/bin/murmurel_bench (time per iteration; cpu = this thread)"
(cd "$root/build/linux/bin" &&
  taskset -c "$core" ./murmurel_bench --benchmark_filter="$filter" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^(Benchmark|BM_.*_median)')
echo "== Windows under Wine: build/windows/bin/murmurel_bench.exe (wall time per iteration)"
(cd "$root/build/windows/bin" &&
  env -u WINEPREFIX taskset -c "$core" sh "$root/scripts/wine-run.sh" ./murmurel_bench.exe \
    --benchmark_filter="$filter" --benchmark_repetitions="$repetitions")
