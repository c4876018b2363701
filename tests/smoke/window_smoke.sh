#!/usr/bin/env bash
# Starts the real window under Xvfb, waits until the page's frame has mounted
# (its first call reaches the host through the window's bridge) and has drawn
# (the screenshot shows more than a blank window), and fails when either never
# happens. The update check goes to a closed loopback port (nothing listens on
# port 1), not to the internet.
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
# the frame asks for the version once it has mounted
mounted=
for _ in \$(seq 1 240); do
  grep -q "lrv: call plugin:app|version ok" "$log" && { mounted=1; break; }
  kill -0 \$pid 2>/dev/null || { echo "the window process ended early"; cat "$log"; exit 1; }
  sleep 0.5
done
if [ -z "\$mounted" ]; then
  echo "the page never answered through the window's bridge"
  cat "$log"
  kill \$pid
  exit 1
fi
# a blank window is one colour on the black root; the drawn frame has text in many shades
deadline=\$((SECONDS + 60))
colours=0
while [ \$SECONDS -lt \$deadline ]; do
  import -window root "$out/window.png"
  colours=\$(identify -format %k "$out/window.png" 2>/dev/null || echo 0)
  if [ "\$colours" -ge 16 ]; then
    kill \$pid
    wait \$pid 2>/dev/null
    exit 0
  fi
  kill -0 \$pid 2>/dev/null || { echo "the window process ended early"; cat "$log"; exit 1; }
  sleep 0.5
done
echo "the window stayed blank: \$colours colours after 60 s (screenshot in $out/window.png)"
kill \$pid
exit 1
INNER
chmod +x "$home/inner.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$home/inner.sh"
echo "1 passed, 0 failed: window smoke test (screenshot in $out/window.png)"
