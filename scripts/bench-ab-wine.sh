#!/bin/sh
# Two builds' Windows benchmark programs under Wine, side by side: run in
# turns (so a busy machine weighs on both alike), each turn the harness's
# median of five runs, then per benchmark the median of the turns and the
# ratio new/old.
#
#   scripts/bench-ab-wine.sh OLD_BIN NEW_BIN [TURNS [FILTER [CORES]]]
#
# OLD_BIN and NEW_BIN are bin/ folders of two Windows builds (each with
# murmurel_bench.exe and its stand-ins), for example one configured with
# -DMURMUREL_SMALL_CODE=OFF. Defaults: 3 turns, the connected passes and
# page draws; CORES (a taskset list, e.g. 2) pins both programs, which run
# unpinned otherwise.
set -eu
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
turns=${3:-3}
filter=${4:-'ConnectedPass$|ConnectedPassClientQuery$|RemoteApps|PageDraw'}
cores=${5:-}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d /tmp/murmurel-bench-ab-wine.XXXXXX)
trap 'rm -rf "$out"' EXIT

i=1
while [ "$i" -le "$turns" ]; do
  for side in old new; do
    eval "folder=\$$side"
    (cd "$folder" && env -u WINEPREFIX ${cores:+taskset -c "$cores"} \
      sh "$root/scripts/wine-run.sh" ./murmurel_bench.exe --benchmark_filter="$filter" \
      2>/dev/null | grep '^BM_' >> "$out/$side.txt") || true
  done
  i=$((i + 1))
done

# "NAME  MEDIAN UNIT ..." or "NAME  ERROR: ..." per turn.
median() { # side name
  awk -v name="$2" '$1 == name && $2 != "ERROR:" { print $2, $3 }' "$out/$1.txt" | sort -n |
    awk '{ v[NR] = $1; u = $2 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)], u }'
}
failures() { # side name
  awk -v name="$2" '$1 == name && $2 == "ERROR:"' "$out/$1.txt" | wc -l
}
printf '%-44s %14s %14s %7s  (median of %d turns; failed turns old/new)\n' benchmark old new new/old "$turns"
for name in $(awk '{ print $1 }' "$out/old.txt" "$out/new.txt" | sort -u); do
  o=$(median old "$name")
  n=$(median new "$name")
  awk -v name="$name" -v o="$o" -v n="$n" -v fo="$(failures old "$name")" -v fn="$(failures new "$name")" 'BEGIN {
    split(o, a, " "); split(n, b, " ")
    ratio = (a[1] > 0 && b[1] > 0) ? sprintf("%.2f", b[1] / a[1]) : "-"
    printf "%-44s %11s %-2s %11s %-2s %7s  %d/%d\n", name, a[1], a[2], b[1], b[2], ratio, fo, fn }'
done
