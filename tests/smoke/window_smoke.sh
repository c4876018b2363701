#!/usr/bin/env bash
# Starts the real window under Xvfb, waits until the page has called the host
# through the window's bridge, and takes a screenshot. The update check goes to
# a closed loopback port (nothing listens on port 1), not to the internet.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
binary="${LRV_BINARY:-$root/build/lorvane-studio}"
out="${LRV_SMOKE_OUT:-$root/build/smoke}"

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "window smoke test skipped: Xvfb could not be installed on this machine"
  exit 0
fi

mkdir -p "$out"
home=$(mktemp -d /tmp/lrv-smoke-XXXXXX)
trap 'rm -rf "$home"' EXIT
log="$out/window.log"

cat >"$home/inner.sh" <<INNER
#!/usr/bin/env bash
set -u
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  LRV_UPDATE_URL="http://127.0.0.1:1/api/studio/updates/{{target}}/{{arch}}/{{current_version}}" \
  LRV_LOG=debug "$binary" >"$log" 2>&1 &
pid=\$!
for _ in \$(seq 1 120); do
  if grep -q "lrv: call plugin:app|version ok" "$log"; then
    sleep 1
    import -window root "$out/window.png"
    kill \$pid
    wait \$pid 2>/dev/null
    exit 0
  fi
  kill -0 \$pid 2>/dev/null || { echo "the window process ended early"; cat "$log"; exit 1; }
  sleep 0.5
done
echo "the page never answered through the window's bridge"
cat "$log"
kill \$pid
exit 1
INNER
chmod +x "$home/inner.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$home/inner.sh"
echo "1 passed, 0 failed: window smoke test (screenshot in $out/window.png)"
