# Sourced by the test scripts that start sessions (a D-Bus session, an X server): runs a command
# so that a signal to the script is handled at once, and ends, by pid, everything the command
# started, with the keyrings that outlived their bus. Safe under set -e: a process already gone is
# no failure.

# The command started by run_own while it runs.
own_child=""

# A process and its descendants, by their parent links.
tree_of() {
  local child
  echo "$1"
  for child in $(ps -o pid= --ppid "$1"); do tree_of "$child"; done
}

# Alive and not a zombie.
running() { [ -r "/proc/$1/stat" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }

# The processes whose environment holds HOME=$1.
with_home() {
  local pid
  for pid in $(ps -e -o pid=); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "HOME=$1" && echo "$pid"
  done
  return 0
}

# Of the processes after the first argument, those still running once up to $1 tenths of a second
# have passed.
left_after() {
  local tenths=$1 pid left=""
  shift
  for _ in $(seq "$tenths"); do
    left=""
    for pid in "$@"; do running "$pid" && left="$left $pid"; done
    [ -z "$left" ] && break
    sleep 0.1
  done
  echo $left
}

# Ends the given processes: SIGTERM, then SIGKILL for those still running after five seconds.
end_pids() {
  local left
  [ $# -gt 0 ] || return 0
  kill -TERM "$@" 2>/dev/null || true
  left=$(left_after 50 "$@")
  [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
  return 0
}

# Runs a command in the background and waits for it, so that a trapped signal ends the wait at
# once; its status is the command's.
run_own() {
  local rc=0
  "$@" &
  own_child=$!
  wait "$own_child" || rc=$?
  own_child=""
  return "$rc"
}

# Ends the command run_own runs, with all its descendants.
end_own() {
  [ -n "$own_child" ] || return 0
  end_pids $(tree_of "$own_child")
  wait "$own_child" 2>/dev/null || true
  own_child=""
  return 0
}

# Ends the keyrings whose HOME is $1 (a keyring leaves its bus's tree when it forks away) and waits
# for them, so that none writes in that home after.
end_keyrings_of() {
  local pid keyrings=()
  for pid in $(pgrep -f gnome-keyring-daemon); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "HOME=$1" && keyrings+=("$pid")
  done
  end_pids "${keyrings[@]}"
}
