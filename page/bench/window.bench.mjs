// Times, in the real window (WebKitGTK under Xvfb), the import of generated reports of 40,000,
// 80,000 and 160,000 deals (the longest frame gap, and the longest list read answered while each
// imports, beside the whole import), then the open of the 40,000-deal backtest's dashboard and of
// its List of trades and Trade analysis (their longest frame gaps, beside the read of its deals
// alone). The page is driven by bench/windowDrive.js through the window's test script hook; the
// reports lie in a terminal data folder, which the host lets the page read.
// Run by hand after a build: cd page && node bench/window.bench.mjs (LRV_BENCH_DEALS to change the
// base size). Prints figures; asserts nothing. WebKit reports no long tasks.
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { binary } from '../e2e/harness.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { runsText } from './pageTiming.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)
const timeoutMs = 3_600_000

const work = mkdtempSync(join(tmpdir(), 'lrv-bench-window-'))
const home = join(work, 'home')
const appdata = join(home, 'appdata')
const dataDir = join(appdata, 'MetaQuotes', 'Terminal', 'BENCH')
const outDir = join(home, 'Documents', 'bench')
mkdirSync(join(dataDir, 'reports'), { recursive: true })
mkdirSync(outDir, { recursive: true })
writeFileSync(join(dataDir, 'origin.txt'), '')

const reports = [1, 2, 4].map((times) => {
  const deals = times * dealCount
  const name = `Run of ${deals}`
  const path = join(dataDir, 'reports', `${name}.html`)
  writeFileSync(path, syntheticReport(syntheticTrades(Math.floor((deals - 1) / 2))))
  return { deals, name, path }
})
const out = join(outDir, 'result.json')
const dealsQuery =
  'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
  'balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq'
const setup = JSON.stringify({ reports, out, dealsQuery }).replaceAll('\\', '\\\\').replaceAll("'", "\\'")
const drive = join(home, 'drive.js')
writeFileSync(drive, readFileSync(join(here, 'windowDrive.js'), 'utf8').replace('@SETUP@', setup))

const f = (ms) => `${ms.toFixed(0)} ms`
console.log(`load average at start: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
const child = spawn(
  'xvfb-run',
  ['-a', '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', binary],
  {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      APPDATA: appdata,
      LRV_FEED_URL: 'http://127.0.0.1:1',
      LRV_CLOUD_URL: 'http://127.0.0.1:1/api/studio',
      LRV_UPDATE_URL: 'http://127.0.0.1:1/api/studio/updates/{{target}}/{{arch}}/{{current_version}}',
      LRV_TEST_SCRIPT: drive,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  },
)
let log = ''
child.stdout.on('data', (d) => (log += d))
child.stderr.on('data', (d) => (log += d))
try {
  const start = Date.now()
  while (!existsSync(out)) {
    if (child.exitCode !== null) throw new Error(`the window ended early:\n${log.slice(-2000)}`)
    if (Date.now() - start > timeoutMs) throw new Error('the window bench did not finish')
    await new Promise((r) => setTimeout(r, 500))
  }
  await new Promise((r) => setTimeout(r, 200))
  const result = JSON.parse(readFileSync(out, 'utf8'))
  if (result.error) throw new Error(`the drive failed: ${result.error}\n${log.slice(-2000)}`)
  for (const i of result.imports) {
    console.log(`window: import of ${i.deals} deals: longest frame gap ${f(i.gap)} (goal under 100 ms); longest list read during it ${f(i.reads.longest)} of ${i.reads.count} (goal under 200 ms); anchor: the whole import to the row's figures ${f(i.ms)}`)
  }
  const gaps = (runs) => runsText(runs.map((r) => r.gap))
  console.log(`window: dashboard open of ${dealCount} deals: ${runsText(result.opens.map((r) => r.ms))}, longest frame gap ${gaps(result.opens)} (goal under 200 ms); anchor: its deals read alone as arrays ${runsText(result.dealsRead)}`)
  console.log(`window:   List of trades opened: longest frame gap ${gaps(result.tabs.trades)} (goal under 200 ms)`)
  console.log(`window:   Trade analysis opened: longest frame gap ${gaps(result.tabs.ta)} (goal under 200 ms)`)
  console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
} finally {
  try {
    process.kill(-child.pid, 'SIGTERM')
  } catch {
    // already gone
  }
  rmSync(work, { recursive: true, force: true })
}
