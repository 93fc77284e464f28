#!/usr/bin/env bash
# Runs a command with an X display (Xvfb when there is none) inside its own D-Bus session with an
# unlocked Secret Service keyring, so tests never touch the user's desktop session.
set -euo pipefail
if [[ ${QUORIVO_IN_SESSION:-} != 1 ]]; then
  export QUORIVO_IN_SESSION=1
  if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
  fi
  exec dbus-run-session -- "$0" "$@"
fi
# A throw-away keyring: its own folder, unlocked with a password that exists only for this run.
export XDG_DATA_HOME=${XDG_DATA_HOME_FOR_KEYRING:-$(mktemp -d)}
keyring_password=$(head -c 24 /dev/urandom | base64)
eval "$(printf '%s' "$keyring_password" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
unset keyring_password
export NO_AT_BRIDGE=1
export QUORIVO_KEYRING_TEST=1
exec "$@"
