#!/bin/sh
# Installs what the build and the tests need, only what is missing.
# Works as root or through sudo; does nothing on a machine that has it all.
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# fonts-open-sans: the Linux raster's pinned face; fonts-liberation: what
# Wine draws "Microsoft Sans Serif" with; zlib for the PNG writer, on both
# builds (libz-mingw-w64-dev for Windows).
want="cmake ninja-build g++ clang pkg-config googletest libgtest-dev libgmock-dev
libbenchmark-dev libfreetype-dev libfontconfig-dev libpng-dev zlib1g-dev fonts-dejavu-core
fonts-open-sans fonts-liberation python3 g++-mingw-w64-i686 libz-mingw-w64-dev wine wine64
wine32:i386"
# libFuzzer's runtime and the symbolizer, for the fuzz build.
want="$want libclang-rt-14-dev llvm"
# The browser mirror's test: headless Chromium through WebDriver.
want="$want chromium chromium-driver python3-selenium"
# JSON for the Remote Apps client (header-only, used by both builds), and
# the independent WebSocket peer its tests talk to.
want="$want nlohmann-json3-dev python3-websockets"
# The notification-area tests: a virtual display for Wine's desktop and
# its taskbar, xdotool to click and type there, ImageMagick for screenshots.
want="$want xvfb xauth xdotool x11-apps imagemagick"
# The Windows installer: wixl and msibuild (msitools), and olefile, with
# which the build fixes the times in the installer's summary.
want="$want wixl msitools python3-olefile"
[ "${1:-}" = "--linux-only" ] && want=$(echo "$want" | tr ' ' '\n' | grep -v -e mingw -e wine \
  -e xvfb -e xauth -e xdotool -e x11-apps -e imagemagick -e wixl -e msitools -e olefile)

missing=""
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
case "$missing" in *:i386*)
  dpkg --print-foreign-architectures | grep -q i386 || $SUDO dpkg --add-architecture i386 ;;
esac
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
