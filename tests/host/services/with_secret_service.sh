#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a fresh, unlocked
# gnome-keyring Secret Service; LRV_SECRET_SERVICE=1 tells the test it is there.
# Without dbus-run-session or gnome-keyring the command runs as it is.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  exec "$@"
fi
keyring_home=$(mktemp -d /tmp/lrv-keyring-XXXXXX)
# The session's bus starts a keyring of its own when a call comes before the unlocked one has
# its name: it gets the same private home, so no keyring of the user's is ever touched.
export HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

. "$(cd "$(dirname "$0")/../../support" && pwd)/own_processes.sh"

# Ends, by pid, what this run started and what still runs: the session with its bus and the
# command (and their children), then the keyrings of this run that outlived their bus.
end_all() {
  if [ -n "$own_child" ]; then
    end_own
    grep -v 'Failed to set fd limit' "$keyring_home/output"
  fi
  end_keyrings_of "$keyring_home"
  rm -rf "$keyring_home"
}
trap end_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

inner() {
  if printf 'lrv-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    export LRV_SECRET_SERVICE=1
  fi
  "$@"
}
export -f inner
# Output goes through a file, not a pipe: a keyring left running would hold a pipe open.
# In the background, so that a signal to this script is handled at once (by the traps above).
rc=0
run_own dbus-run-session -- bash -c 'inner "$@"' inner "$@" >"$keyring_home/output" 2>&1 || rc=$?
grep -v 'Failed to set fd limit' "$keyring_home/output"
exit "$rc"
