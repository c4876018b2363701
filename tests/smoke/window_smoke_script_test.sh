#!/usr/bin/env bash
# window_smoke.sh ended by SIGTERM while its window runs (as a time-out ends it): every process it
# started is gone, its X server, session bus, window and keyrings too, and nothing of its session
# ran with the caller's HOME. The caller's HOME here is a fresh folder of this test's own.
set -u
smoke_script="$(cd "$(dirname "$0")" && pwd)/window_smoke.sh"
binary="${1:-${LRV_BINARY:-$(cd "$(dirname "$0")/../.." && pwd)/build/lorvane-studio}}"
work=$(mktemp -d /tmp/lrv-smoke-script-XXXXXX)
outer="$work/outer-home"
mkdir -p "$outer"

. "$(cd "$(dirname "$0")/../support" && pwd)/own_processes.sh"

HOME="$outer" LRV_BINARY="$binary" LRV_SMOKE_OUT="$work/out" "$smoke_script" >"$work/smoke.log" 2>&1 &
smoke=$!

# The window runs when a process of the smoke test's runs the binary with a test script (the serve
# run that stores the backtest before it has none).
window=""
for _ in $(seq 1800); do
  for pid in $(tree_of "$smoke"); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$binary")" ] &&
      { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -q '^LRV_TEST_SCRIPT=' && window=$pid
  done
  [ -n "$window" ] && break
  running "$smoke" || break
  sleep 0.1
done
if [ -z "$window" ]; then
  wait "$smoke"
  if grep -q "window smoke test skipped" "$work/smoke.log"; then
    cat "$work/smoke.log"
    rm -rf "$work"
    exit 77
  fi
  echo "the window did not start:"
  cat "$work/smoke.log"
  kill "$smoke" 2>/dev/null
  exit 1
fi
# the window's first calls on its session bus start what the bus starts for them
sleep 3

started=$(tree_of "$smoke" | grep -vx "$smoke")
homes=$(for pid in $started; do
  { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | sed -n 's/^HOME=//p'
done | sort -u)
for h in $homes; do started="$started $(with_home "$h")"; done
started=$(echo $started | tr ' ' '\n' | sort -u)
echo "started:" $started
echo "$started" | grep -qx "$window" || { echo "the window is not among them"; kill "$smoke"; exit 1; }

kill -TERM "$smoke"
wait "$smoke"
left=$(left_after 100 $started)
rc=0
if [ -n "$left" ]; then
  echo "still running after SIGTERM:"
  ps -o pid=,ppid=,args= -p "$(echo $left | tr ' ' ',')" | sed 's/^/  /'
  kill $left 2>/dev/null
  rc=1
fi
if echo "$homes" | grep -qx "$outer"; then
  echo "processes of the window's session ran with the caller's HOME:"
  for pid in $started; do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "HOME=$outer" && ps -o pid=,args= -p "$pid" | sed 's/^/  /'
  done
  rc=1
fi
if [ -n "$(ls -A "$outer")" ]; then
  echo "the caller's HOME was written to:"
  find "$outer" -mindepth 1 | sed 's/^/  /'
  rc=1
fi
for h in $homes; do
  if [ "$h" != "$outer" ] && [ -e "$h" ]; then
    echo "the window's home $h is left"
    rc=1
  fi
done
if [ "$rc" -ne 0 ]; then
  echo "the smoke script's output:"
  grep -v 'Failed to set fd limit' "$work/smoke.log" | tail -20 | sed 's/^/  /'
fi
rm -rf "$work"
exit "$rc"
