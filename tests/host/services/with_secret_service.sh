#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a fresh, unlocked
# gnome-keyring Secret Service; LRV_SECRET_SERVICE=1 tells the test it is there.
# Without dbus-run-session or gnome-keyring the command runs as it is.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  exec "$@"
fi
keyring_home=$(mktemp -d /tmp/lrv-keyring-XXXXXX)
trap 'rm -rf "$keyring_home"' EXIT
inner() {
  export HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  if printf 'lrv-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    export LRV_SECRET_SERVICE=1
  fi
  "$@"
}
export -f inner
export keyring_home
dbus-run-session -- bash -c 'inner "$@"' inner "$@" 2>&1 | grep -v 'Failed to set fd limit'
exit "${PIPESTATUS[0]}"
