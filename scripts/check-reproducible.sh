#!/bin/sh
# Builds murmurel.exe twice from this checkout, in two build folders of
# different names, and fails unless both are the same bytes, as built and
# as stripped for the package, and the installer made from each. Usage: scripts/check-reproducible.sh [JOBS]
#
# The first is the windows preset's own build (build/windows, which make
# test has built by then, so only what is missing is built); the second a
# build of the program alone in a folder of another name, without
# tests or benchmarks. So the check also holds that what the tests ran is
# what the package ships.
set -e
jobs=${1:-6}
root=$(cd "$(dirname "$0")/.." && pwd)
a="$root/build/windows"
b="$root/build/reproducible-other-b"
# Configured once; after that its own build notices a changed CMakeLists.txt.
[ -f "$a/build.ninja" ] || cmake --preset windows -S "$root" >/dev/null
(cd "$root" && cmake --build --preset windows -j "$jobs" --target murmurel murmurel_package_exe murmurel_msi >/dev/null)
cmake -S "$root" -B "$b" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMUREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$b" -j "$jobs" --target murmurel murmurel_package_exe murmurel_msi >/dev/null
status=0
msi=package/$(cd "$a" && ls package | grep '\.msi$' | head -1)
for file in bin/murmurel.exe package-files/murmurel.exe "$msi"; do
  if cmp -s "$a/$file" "$b/$file"; then
    echo "reproducible: $file identical ($(wc -c <"$a/$file") bytes)"
  else
    echo "NOT reproducible: $file differs between $a and $b"
    cmp "$a/$file" "$b/$file" | head -1 || true
    status=1
  fi
done
exit $status
