#!/bin/sh
# Builds murmurel.exe twice from this checkout, in two build folders of
# different names, and fails unless both are the same bytes, as built and
# as stripped for the package. Usage: scripts/check-reproducible.sh [JOBS]
set -e
jobs=${1:-6}
root=$(cd "$(dirname "$0")/.." && pwd)
for side in a b; do
  dir="$root/build/reproducible-$side"
  [ "$side" = b ] && dir="$root/build/reproducible-other-$side"
  cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMUREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target murmurel murmurel_package_exe >/dev/null
done
a="$root/build/reproducible-a"
b="$root/build/reproducible-other-b"
status=0
for file in bin/murmurel.exe package-files/murmurel.exe; do
  if cmp -s "$a/$file" "$b/$file"; then
    echo "reproducible: $file identical ($(wc -c <"$a/$file") bytes)"
  else
    echo "NOT reproducible: $file differs between $a and $b"
    cmp "$a/$file" "$b/$file" | head -1 || true
    status=1
  fi
done
exit $status
