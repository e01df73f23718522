#!/bin/sh
# Benchmarks of an older build and of this tree's, run in turns on one core
# and reported as medians, with the speed-up:
#
#   scripts/bench-ab.sh OLD_BENCH [ROUNDS [CORE [NAMES]]]
#
# OLD_BENCH is the older build's murmurel_bench (for example a build of
# bf2a418); this tree's is build/linux/bin/murmurel_bench. Defaults: 7
# rounds, core 2, BM_ConnectedPass and BM_PageDrawUnchangedTexts (NAMES:
# benchmark names separated by spaces; each runs on its own, since the CSV
# report wants the same counters in every row).
set -eu
old=$1
rounds=${2:-7}
core=${3:-2}
names=${4:-'BM_ConnectedPass BM_PageDrawUnchangedTexts'}
root=$(cd "$(dirname "$0")/.." && pwd)
new="$root/build/linux/bin/murmurel_bench"
out=$(mktemp -d /tmp/murmurel-bench-ab.XXXXXX)
trap 'rm -rf "$out"' EXIT

i=1
while [ "$i" -le "$rounds" ]; do
  for name in $names; do
    for side in old new; do
      eval "program=\$$side"
      taskset -c "$core" "$program" --benchmark_filter="^$name\$" --benchmark_format=csv \
        2>/dev/null | grep '^"BM_' >> "$out/$side.csv"
    done
  done
  i=$((i + 1))
done

# name, cpu time in ns (csv: name,iterations,real_time,cpu_time,time_unit,...)
median() { # side name
  grep "^\"$2\"" "$out/$1.csv" | cut -d, -f4 | sort -n |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for name in $(cut -d, -f1 "$out/new.csv" | sort -u | tr -d '"'); do
  o=$(median old "$name")
  n=$(median new "$name")
  awk -v name="$name" -v o="$o" -v n="$n" -v r="$rounds" -v c="$core" 'BEGIN {
    printf "%-28s old %9.0f ns  new %9.0f ns  %5.2fx faster  (median of %d turns each, core %d)\n",
      name, o, n, o / n, r, c }'
done
