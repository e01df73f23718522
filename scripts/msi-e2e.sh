#!/bin/sh
# The installer under Wine, as a user meets it, in a fresh prefix of its
# own: a quiet per-user install, the files and entries read back, the
# program started from where it was installed, an upgrade to a newer
# version while it runs, and an uninstall while it runs, after which only
# the settings and the log are left.
#   scripts/msi-e2e.sh MSI WXS MAKE_MSI FILE...
# WXS, MAKE_MSI and the FILEs are what made MSI: the newer version for the
# upgrade is made from them with only its version and product code changed.
set -u
msi=$1
wxs=$2
make_msi=$3
shift 3
work=$(mktemp -d /tmp/murmurel-msi.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
check() {
  # check WHAT COMMAND...: the command must succeed.
  what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else fail "$what"; fi
}
value() {
  # value KEY NAME: the data of a registry value, or nothing.
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

wineboot -i >/dev/null 2>&1 || true
wineserver -w || true
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public | head -1)
home="$WINEPREFIX/drive_c/users/$user"
folder="$home/AppData/Local/Programs/Murmurel"
installed="C:\\users\\$user\\AppData\\Local\\Programs\\Murmurel\\murmurel.exe"
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Murmurel.lnk"
log="$home/AppData/Local/Murmurel/murmurel.log"
settings='HKCU\Software\Murmurel'
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
code=$(sed -n 's/.*<Product Id="\([^"]*\)".*/\1/p' "$wxs")
version=$(sed -n 's/^ *Version="\([0-9.]*\)".*/\1/p' "$wxs")

# What the package itself says: no administrator rights (the summary's
# "no elevation" bit, 8, and no ALLUSERS), and its product code.
words=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
check "the package asks for no administrator rights (word count $words)" \
  test $(( ${words:-0} & 8 )) -eq 8
check "the package names no ALLUSERS" sh -c "! msiinfo export '$msi' Property | grep -q '^ALLUSERS'"

uninstall_entry() {
  # The entry among the installed programs: Wine keeps it under HKLM,
  # Windows under the user's own keys; either is read.
  for root in HKCU HKLM; do
    v=$(value "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{$1}" "$2")
    [ -n "$v" ] && { printf '%s\n' "$v"; return; }
  done
}
wait_for_log() {
  # wait_for_log TEXT COUNT: until the log holds TEXT COUNT times (20 s).
  for _ in $(seq 1 100); do
    [ "$(grep -c -F "$1" "$log" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
start_installed() {
  wine "$installed" >/dev/null 2>&1 &
  wait_for_log "started in C:\\users\\$user\\AppData\\Local\\Programs\\Murmurel" "$1"
}

# 1. The install, quiet, as this user.
check "msiexec /i quietly" wine msiexec /i "$msi" /qn
for file in "$@"; do
  name=$(basename "$file")
  [ "$name" = murmurel.ico ] && continue
  check "$name installed as built" cmp "$file" "$folder/$name"
done
check "a Start menu entry" test -f "$shortcut"
check "the Start menu entry names the installed program" \
  grep -a -q -i "Programs.Murmurel.murmurel.exe" "$shortcut"
check "among the installed programs" sh -c "wine uninstaller --list | tr -d '\\r' | grep -q '|||Murmurel\$'"
check "with its version $version" test "$(uninstall_entry "$code" DisplayVersion)" = "$version"
icon=$(wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *ProductIcon *REG_SZ *//p' | head -1)
icon_unix=$(winepath -u "$icon" 2>/dev/null)
for file in "$@"; do [ "$(basename "$file")" = murmurel.ico ] && app_icon=$file; done
check "with its icon ($icon)" cmp "$icon_unix" "$app_icon"
check "no Run value of its own" test -z "$(value "$run" Murmurel)"
echo "entry: $(wine uninstaller --list | tr -d '\r')"

# 2. The settings a user has by then, the Remote Apps approval among them,
# and "Start with Windows" ticked; then started from the installed place.
# ClientQuery and Remote Apps are pointed at a port this test reserved
# (bound, then closed), so the program reaches no TeamSpeak of the machine.
silent=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
for name in ClientQueryPort RemoteAppsPort; do
  wine reg add "$settings" /v $name /t REG_DWORD /d "$silent" /f >/dev/null 2>&1
done
wine reg add "$settings" /v RemoteAppsKey /d approved-key /f >/dev/null 2>&1
wine reg add "$settings" /v HideWhenTSClosed /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$run" /v Murmurel /d "\"$installed\"" /f >/dev/null 2>&1
check "the installed program starts" start_installed 1

# 3. The upgrade, while it runs: the same package as a newer version.
newer=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2 + 1, $3 }')
newer_code=$(cat /proc/sys/kernel/random/uuid | tr a-z A-Z)
sed -e "s/^\( *\)Version=\"$version\"/\1Version=\"$newer\"/" \
    -e "s/<Product Id=\"$code\"/<Product Id=\"$newer_code\"/" "$wxs" >"$work/newer.wxs"
check "a newer package ($newer) made" /usr/bin/python3 "$make_msi" "$work/newer.wxs" \
  "$work/newer.msi" "$@"
check "msiexec /i of the newer version quietly" wine msiexec /i "$work/newer.msi" /qn /l*v "$work/upgrade.log"
check "the newer package ended the running copy through the installed program" \
  grep -a -q "EndRunningOlderCopy. Return value 1" "$work/upgrade.log"
check "the running copy was ended first" wait_for_log "ended (quit request)" 1
check "one Murmurel among the installed programs" \
  test "$(wine uninstaller --list | grep -c '|||Murmurel')" -eq 1
check "now version $newer" test "$(uninstall_entry "$newer_code" DisplayVersion)" = "$newer"
check "the old version is gone" test -z "$(uninstall_entry "$code" DisplayVersion)"
check "the program is there" cmp "$1" "$folder/murmurel.exe"
check "the Remote Apps approval kept" test "$(value "$settings" RemoteAppsKey)" = approved-key
check "the settings kept" test "$(value "$settings" HideWhenTSClosed)" = 0x1
check "Start with Windows kept" test "$(value "$run" Murmurel)" = "\"$installed\""

# 4. The uninstall, while it runs.
check "the upgraded program starts" start_installed 2
check "msiexec /x quietly" wine msiexec /x "$work/newer.msi" /qn
check "the running copy was ended first" wait_for_log "ended (quit request)" 2
check "the program's folder is gone" test ! -e "$folder"
check "the Start menu entry is gone" test ! -e "$shortcut"
check "not among the installed programs" sh -c "! wine uninstaller --list | grep -q Murmurel"
check "the Run value is gone" test -z "$(value "$run" Murmurel)"
check "the installer's own values are gone" \
  sh -c "! wine reg query '$settings\\Installed' >/dev/null 2>&1"
check "the settings are left" test "$(value "$settings" RemoteAppsKey)" = approved-key
check "the log is left" test -f "$log"
exit $status
