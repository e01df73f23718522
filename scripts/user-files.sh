#!/usr/bin/env bash
# What the applet keeps of the user who runs `make test`: the settings
# hives and the log, wherever this environment puts them (as the applet
# chooses them). `save FILE` writes their fingerprint
# (name, size, modification time, SHA-256 of each file; "missing" for a
# folder that is not there); `check FILE` compares the present one with it
# and fails, naming what changed, when a test touched any of them.
set -euo pipefail
state=${XDG_STATE_HOME:-}; [[ $state == /* ]] || state=$HOME/.local/state
config=${XDG_CONFIG_HOME:-}; [[ $config == /* ]] || config=$HOME/.config
places=("$state/murmurel" "$config/murmurel")
hives=()
[[ -n ${MURMUREL_HKCU_FILE:-} ]] && hives+=("$MURMUREL_HKCU_FILE")
[[ -n ${MURMUREL_HKLM_FILE:-} ]] && hives+=("$MURMUREL_HKLM_FILE")

fingerprint() {
  for place in "${places[@]}"; do
    if [[ -d $place ]]; then
      find "$place" -maxdepth 1 -type f -printf '%p %s %T@\n' | sort
      find "$place" -maxdepth 1 -type f -exec sha256sum {} + | sort -k2
    else
      echo "$place missing"
    fi
  done
  for file in "${hives[@]}"; do
    if [[ -f $file ]]; then
      stat -c '%n %s %Y' "$file"
      sha256sum "$file"
    elif [[ -e $file ]]; then
      echo "$file not a file"
    else
      echo "$file missing"
    fi
  done
}

case ${1:-} in
  save)
    fingerprint >"$2"
    ;;
  check)
    if ! diff -u "$2" <(fingerprint); then
      echo "The tests touched the user's own Murmurel settings or log (above: before, after)" >&2
      exit 1
    fi
    echo "The user's Murmurel settings and log are as they were before the tests."
    ;;
  *)
    echo "usage: $0 save|check FILE" >&2
    exit 2
    ;;
esac
