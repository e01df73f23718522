#!/bin/sh
# The same seeded scenarios through the applet of an older commit and of
# this tree, compared pass by pass: every frame (hash of its pixels), its
# priority, the four line texts, every LCD manager call and every TeamSpeak
# call (tests/tools/pass_trace.cpp writes them).
#
#   scripts/ab-compare.sh [COMMIT]      (default bf2a418)
#
# The older commit is unpacked (git archive) into build/ab/<commit>/src, given
# this tree's trace tool, and built in build/ab/<commit>/build; this tree's
# Linux build is build/linux. Exits 1 at the first scenario that differs,
# after showing the first pass where it does.
set -eu

base=${1:-bf2a418}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-6}
work="$root/build/ab/$base"
src="$work/src"
flags="-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMUREL_BUILD_BENCH=OFF"

echo "== building $base in $work"
# Unpacked once per commit; later runs only bring the trace tool up to date.
if [ ! -f "$src/.ab-unpacked" ]; then
  rm -rf "$src"
  mkdir -p "$src"
  git -C "$root" archive "$base" | tar -x -C "$src"
  touch "$src/.ab-unpacked"
fi
cp "$root/tests/tools/pass_trace.cmake" "$src/tests/tools/"
# The test helpers' older names (before types were capitalised).
sed_names=""
if grep -q "class manualClock" "$src/tests/support/manual_clock.h"; then
  sed_names='s/\bManualClock\b/manualClock/g; s/\bAppletParts\b/appletParts/g'
fi
sed "$sed_names" "$root/tests/tools/pass_trace.cpp" > "$work/pass_trace.cpp"
cmp -s "$work/pass_trace.cpp" "$src/tests/tools/pass_trace.cpp" ||
  cp "$work/pass_trace.cpp" "$src/tests/tools/pass_trace.cpp"
if ! grep -q "pass_trace.cmake" "$src/tests/CMakeLists.txt"; then
  printf '\nif(NOT WIN32)\n  include(tools/pass_trace.cmake)\nendif()\n' >> "$src/tests/CMakeLists.txt"
fi
# shellcheck disable=SC2086
cmake -S "$src" -B "$work/build" $flags >/dev/null
cmake --build "$work/build" -j "$jobs" --target murmurel_pass_trace >/dev/null

echo "== building this tree"
cmake --preset linux -S "$root" >/dev/null
cmake --build --preset linux -j "$jobs" --target murmurel_pass_trace >/dev/null

old="$work/build/bin/murmurel_pass_trace"
new="$root/build/linux/bin/murmurel_pass_trace"
status=0
for run in "soak 20000 7" "soak 20000 11" "demo 4000 1" "random 20000 3" "crowd 3000 5"; do
  # shellcheck disable=SC2086
  set -- $run
  name="$1-$3"
  "$old" "$@" > "$work/$name.old.txt"
  "$new" "$@" > "$work/$name.new.txt"
  passes=$(grep -c '^pass ' "$work/$name.new.txt")
  frames=$(grep -c '^  frame ' "$work/$name.new.txt")
  tscalls=$(grep -c '^  ts ' "$work/$name.new.txt")
  lcdcalls=$(grep -c '^  lcd ' "$work/$name.new.txt")
  if cmp -s "$work/$name.old.txt" "$work/$name.new.txt"; then
    echo "same: $1 ($2 passes asked, seed $3): $passes passes, $frames frames, $lcdcalls LCD calls, $tscalls TeamSpeak calls"
  else
    echo "DIFFERENT: $1 seed $3; first difference:"
    diff "$work/$name.old.txt" "$work/$name.new.txt" | head -20
    status=1
  fi
done
exit $status
