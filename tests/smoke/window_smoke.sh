#!/usr/bin/env bash
# Starts the real window under Xvfb, under C.UTF-8, en_US.UTF-8 and ru_RU.UTF-8, on a home with
# one small stored backtest. In each run the page is driven (drive.js, through the window's test
# script hook) to the backtest's equity chart and Monte Carlo in both themes and to its printable
# report, which the window prints to a PDF file without the dialog; then to the deletion of the
# backtest, whose native question must show the page's words with the focus on the safe one; and in
# a run of its own to the report import's native file dialog, whose buttons must say the page's
# words. The test fails when the page
# never mounts, when a chart's canvas holds no drawn pixels, when a printed chart comes out as a
# uniform block or not at all, and on any error the page raised. Screenshots and the PDF pages
# are left in build/smoke/. The update check goes to a closed loopback port, not to the internet.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
binary="${LRV_BINARY:-$root/build/lorvane-studio}"
out="${LRV_SMOKE_OUT:-$root/build/smoke}"

for tool in xvfb-run dbus-run-session import identify convert pdftoppm node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window smoke test skipped: $tool could not be installed on this machine"
    exit 0
  fi
done
if [ ! -x /usr/bin/chromium ] && [ -z "${LRV_CHROMIUM:-}" ]; then
  echo "window smoke test skipped: no Chromium to store the backtest with"
  exit 0
fi

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.pdf "$out"/*.log
work=$(mktemp -d /tmp/lrv-smoke-XXXXXX)
home="$work/home"
. "$root/tests/support/own_processes.sh"
# Ends, by pid, what still runs of this run's: the command running (an X server, its session bus
# and the window, with their children), then the keyrings its bus started.
end_all() {
  end_own
  end_keyrings_of "$home"
  rm -rf "$work"
}
trap end_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$home/Documents" "$work/run"
chmod 700 "$work/run"
# The session bus and whatever it starts (a keyring, dconf), and the browser that stores the
# backtest, use the window's home, never the user's.
session_env=(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$work/run")
run_own "${session_env[@]}" node "$root/tests/smoke/storeBacktest.mjs" "$home" >"$out/store.log" 2>&1 || {
  echo "the backtest could not be stored"
  cat "$out/store.log"
  exit 1
}

# en_US.UTF-8 and ru_RU.UTF-8 are built into the work folder when the system lacks either of them
# (and then C.UTF-8 beside them, since that folder replaces the system's); under ru_RU every GTK
# text, the file printer's name among them, is Russian.
locales=(C.UTF-8)
system_has() { locale -a 2>/dev/null | grep -qi "^$1\.utf-\?8$"; }
if system_has en_US && system_has ru_RU; then
  locales+=(en_US.UTF-8 ru_RU.UTF-8)
else
  mkdir -p "$work/locale"
  localedef -i C -f UTF-8 "$work/locale/C.UTF-8" >/dev/null 2>&1 || true
  for wanted in en_US ru_RU; do
    if localedef -i "$wanted" -f UTF-8 "$work/locale/$wanted.UTF-8" >/dev/null 2>&1; then
      locales+=("$wanted.UTF-8")
    else
      echo "note: $wanted.UTF-8 could not be made here; the window does not run under it"
    fi
  done
  export LOCPATH="$work/locale"
fi

# One window run under locale $1; its files are named after the locale's tag $2.
cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
locale_name=$1 tag=$2 home=$3 out=$4 binary=$5 drive=$6
steps="$home/Documents/smoke-$tag"
rm -rf "$steps"
mkdir -p "$steps"
sed "s#@OUT@#$steps#" "$drive" >"$home/drive-$tag.js"
log="$out/window-$tag.log"
pdf="$out/report-$tag.pdf"
rm -f "$pdf"
LANG="$locale_name" LC_ALL="$locale_name" LANGUAGE= HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" APPDATA="$home/appdata" \
  LRV_FEED_URL="http://127.0.0.1:1" LRV_CLOUD_URL="http://127.0.0.1:1/api/studio" \
  LRV_UPDATE_URL="http://127.0.0.1:1/api/studio/updates/{{target}}/{{arch}}/{{current_version}}" \
  LRV_TEST_SCRIPT="$home/drive-$tag.js" LRV_PRINT_TO="$pdf" LRV_LOG=debug "$binary" >"$log" 2>&1 &
pid=$!
fail() {
  echo "[$locale_name] $*"
  grep "page error" "$log" | head -5
  kill $pid 2>/dev/null
  exit 1
}
alive() { kill -0 $pid 2>/dev/null || fail "the window process ended early (log in $log)"; }
page_errors() { ! grep -q "lrv: page error" "$log" || fail "the page raised errors (log in $log)"; }

for step in equity-dark equity-light mc-light mc-dark pdf; do
  for _ in $(seq 1 240); do
    [ -f "$steps/$step.json" ] && break
    page_errors
    alive
    sleep 0.5
  done
  [ -f "$steps/$step.json" ] || fail "the page never reached $step"
  # the X server shows the frame a moment after the page has drawn it
  sleep 1
  import -window root "$out/$step-$tag.png"
  # every canvas of the view holds drawn pixels in more than one colour
  node -e '
    const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))
    const want = { "equity-dark": 1, "equity-light": 1, "mc-light": 3, "mc-dark": 3, pdf: 7 }[s.step]
    const bad = s.canvases.filter((c) => c.drawn < 100 || c.colours < 2)
    if (s.canvases.length < want || bad.length) {
      console.log(`${s.step}: ${s.canvases.length} canvases of ${want}, ${bad.length} without drawing (${JSON.stringify(s.canvases)})`)
      process.exit(1)
    }
  ' "$steps/$step.json" || fail "a chart is not drawn"
  page_errors
  touch "$steps/$step.go"
done

for _ in $(seq 1 120); do
  grep -q "lrv: printed to file" "$log" && break
  grep -q "lrv: printing to file failed" "$log" && fail "printing failed: $(grep 'printing to file failed' "$log")"
  alive
  sleep 0.5
done
grep -q "lrv: printed to file" "$log" || fail "the report was never printed"
[ -s "$pdf" ] || fail "the log says printed, but $pdf holds nothing"
page_errors

# the deletion question: the page's words, the focus ("*") on the one that deletes nothing
touch "$steps/delete.go"
for _ in $(seq 1 60); do
  grep -q "lrv: dialog buttons:" "$log" && break
  alive
  sleep 0.5
done
buttons=$(grep -m1 "lrv: dialog buttons:" "$log" | sed 's/.*dialog buttons: //')
[ -n "$buttons" ] || fail "the deletion question never showed"
want="Cancel*, Delete"
[ "$tag" = ru-ru ] && want="Отмена*, Удалить"
sleep 1
import -window root "$out/delete-question-$tag.png"
[ "$buttons" = "$want" ] || fail "the deletion question shows \"$buttons\", not \"$want\""
page_errors
kill $pid
wait $pid 2>/dev/null
exit 0
INNER
chmod +x "$work/inner.sh"

# One window run under locale $1 that opens the report import's native file dialog: its buttons
# say the page's words and its filter keeps the name the page gave.
cat >"$work/files.sh" <<'FILES'
#!/usr/bin/env bash
set -u
locale_name=$1 tag=$2 home=$3 out=$4 binary=$5
log="$out/window-files-$tag.log"
LANG="$locale_name" LC_ALL="$locale_name" LANGUAGE= HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" APPDATA="$home/appdata" \
  LRV_FEED_URL="http://127.0.0.1:1" LRV_CLOUD_URL="http://127.0.0.1:1/api/studio" \
  LRV_UPDATE_URL="http://127.0.0.1:1/api/studio/updates/{{target}}/{{arch}}/{{current_version}}" \
  LRV_TEST_SCRIPT="$home/file-dialog.js" LRV_LOG=debug "$binary" >"$log" 2>&1 &
pid=$!
fail() {
  echo "[$locale_name] $*"
  kill $pid 2>/dev/null
  exit 1
}
for _ in $(seq 1 120); do
  grep -q "lrv: file dialog buttons:" "$log" && break
  kill -0 $pid 2>/dev/null || fail "the window process ended early (log in $log)"
  sleep 0.5
done
shown=$(grep -m1 "lrv: file dialog buttons:" "$log" | sed 's/.*file dialog buttons: //')
[ -n "$shown" ] || fail "the import's file dialog never showed"
want="Cancel, Choose; filters: MT4/MT5 report"
[ "$tag" = ru-ru ] && want="Отмена, Выбрать; filters: MT4/MT5 report"
sleep 1
import -window root "$out/import-dialog-$tag.png"
[ "$shown" = "$want" ] || fail "the import's file dialog shows \"$shown\", not \"$want\""
! grep -q "lrv: page error" "$log" || fail "the page raised errors (log in $log)"
kill $pid
wait $pid 2>/dev/null
exit 0
FILES
chmod +x "$work/files.sh"
cp "$root/tests/smoke/fileDialog.js" "$home/file-dialog.js"

# A printed page holds no block of near-black pixels (a chart printed as a dark box), the last page
# holds trades beside the footer, no page ends with the statistics' heading, the statistics stand
# whole on one page, and the report's pages
# together show the charts' own colours: the accent of the balance curve and the trade-count bars,
# and the green and red of the P/L bars.
check_pdf() {
  local pdf=$1 tag=$2
  if [ ! -s "$pdf" ]; then
    echo "[$tag] no PDF was written to $pdf"
    return 1
  fi
  pdftoppm -r 60 -png "$pdf" "$out/printed-$tag"
  local dark accent pos neg
  for png in "$out/printed-$tag"-*.png; do
    dark=$(convert "$png" -colorspace gray -threshold 6% -negate -format '%[fx:mean*100]' info:)
    if awk "BEGIN{exit !($dark > 0.5)}"; then
      echo "[$tag] $png: ${dark}% of the page is near black: a chart printed as a dark block"
      return 1
    fi
  done
  colour_share() {
    convert "$out/printed-$tag"-*.png -append -fuzz 12% -fill white +opaque "$1" -fill black -opaque "$1" \
      -negate -format '%[fx:mean*1000000]' info: | cut -d. -f1
  }
  # the footer prints beside the last trades, no page ends with the statistics' heading, the
  # statistics print whole on the heading's page, and every date is in the page's form
  local heading=STATS last_stat=FINALBALANCE
  [ "$tag" = ru-ru ] && heading=СТАТИСТИКА last_stat=ИТОГОВЫЙБАЛАНС
  # a text without its blanks: the reader splits a spaced-out heading ("STAT S")
  local squeezed=' function squeezed(text) { gsub(/[[:space:]]/, "", text); return text }'
  pdftotext -layout "$pdf" "$out/printed-$tag.txt"
  local d='[0-9][0-9]'
  local minute="$d$d-$d-$d $d:$d"
  if ! awk -v RS='\f' -v m="$minute" 'NF { last = $0 } END { exit !(last ~ (m ".*" m)) }' "$out/printed-$tag.txt"; then
    echo "[$tag] the printed report's last page holds no trade: its footer stands alone"
    return 1
  fi
  if awk -v RS='\f' -v h="$heading" '{ n = split($0, lines, "\n"); for (i = n; i > 0 && lines[i] ~ /^[[:space:]]*$/; i--); if (i > 0 && squeezed(lines[i]) == h) bad = 1 } END { exit !bad }'"$squeezed" "$out/printed-$tag.txt"; then
    echo "[$tag] a printed page ends with the heading $heading"
    return 1
  fi
  if ! awk -v RS='\f' -v h="$heading" -v s="$last_stat" '{ n = split($0, lines, "\n"); for (i = 1; i <= n; i++) if (squeezed(lines[i]) == h && index(squeezed($0), s)) whole = 1 } END { exit !whole }'"$squeezed" "$out/printed-$tag.txt"; then
    echo "[$tag] the statistics are split over pages"
    return 1
  fi
  if grep -Eo '\b[0-9]{1,2}[./][0-9]{1,2}[./][0-9]{2,4}\b|\b[0-9]{4}\.[0-9]{2}\.[0-9]{2}\b' "$out/printed-$tag.txt"; then
    echo "[$tag] the printed report writes the dates above in another form than the page's"
    return 1
  fi
  accent=$(colour_share '#5e6ad2')
  pos=$(colour_share '#067a57')
  neg=$(colour_share '#b42318')
  echo "[$tag] printed chart colours (per million pixels): accent $accent, green $pos, red $neg"
  if [ "$accent" -lt 300 ] || [ "$pos" -lt 300 ] || [ "$neg" -lt 300 ]; then
    echo "[$tag] the printed charts are missing (pages in $out/printed-$tag-*.png)"
    return 1
  fi
}

passed=0
for locale_name in "${locales[@]}"; do
  tag=$(echo "${locale_name%%.*}" | tr 'A-Z_' 'a-z-')
  run_own "${session_env[@]}" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    "$work/inner.sh" "$locale_name" "$tag" "$home" "$out" "$binary" "$root/tests/smoke/drive.js"
  check_pdf "$out/report-$tag.pdf" "$tag"
  run_own "${session_env[@]}" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    "$work/files.sh" "$locale_name" "$tag" "$home" "$out" "$binary"
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed: window smoke test (screenshots and printed pages in $out)"
