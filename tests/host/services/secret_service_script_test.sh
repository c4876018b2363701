#!/usr/bin/env bash
# with_secret_service.sh ended by SIGTERM while its command runs (as a test time-out ends it): every
# process it started is gone, its keyrings too.
set -u
wrapper_script="$(cd "$(dirname "$0")" && pwd)/with_secret_service.sh"
work=$(mktemp -d /tmp/lrv-secret-script-XXXXXX)

. "$(cd "$(dirname "$0")/../../support" && pwd)/own_processes.sh"

"$wrapper_script" bash -c 'echo "$HOME" >"$1/home"; echo $$ >"$1/command.pid"; exec sleep 300' _ "$work" &
wrapper=$!
for _ in $(seq 600); do
  [ -s "$work/command.pid" ] && break
  sleep 0.1
done
if [ ! -s "$work/command.pid" ]; then
  echo "the command did not start"
  kill "$wrapper"
  exit 1
fi
command_pid=$(cat "$work/command.pid")
keyring_home=$(cat "$work/home")
started="$(tree_of "$wrapper" | grep -vx "$wrapper") $(with_home "$keyring_home")"
started=$(echo $started | tr ' ' '\n' | sort -u)
echo "started:" $started
echo "$started" | grep -qx "$command_pid" || { echo "the command is not among them"; exit 1; }

kill -TERM "$wrapper"
wait "$wrapper"
left=$(left_after 100 $started)
rc=0
if [ -n "$left" ]; then
  echo "still running after SIGTERM:"
  ps -o pid=,ppid=,args= -p "$(echo $left | tr ' ' ',')" | sed 's/^/  /'
  kill $left 2>/dev/null
  rc=1
fi
if [ "$keyring_home" != "$HOME" ] && [ -e "$keyring_home" ]; then
  echo "the keyring's home $keyring_home is left"
  rc=1
fi
rm -rf "$work"
exit "$rc"
