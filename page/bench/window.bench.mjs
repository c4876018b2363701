// Times, in the real window (WebKitGTK under Xvfb), the import of generated reports of 40,000,
// 80,000 and 160,000 deals (the longest frame gap, and the longest list read answered while each
// imports, beside the whole import), then the open of the 40,000-deal backtest's dashboard, of each
// of its tabs and of its printable report (their longest frame gaps, beside the read of its deals
// alone), once per renderer: WebKit's default painting (Skia on GL; on Xvfb that GL is Mesa's
// software one, on a user's desktop the GPU's, which is what users get) and CPU painting
// (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1). The page is driven by bench/windowDrive.js through the
// window's test script hook; the reports lie in a terminal data folder, which the host lets the
// page read. Run by hand after a build: cd page && node bench/window.bench.mjs (LRV_BENCH_DEALS to
// change the base size, LRV_BENCH_RENDERERS: some of "default,cpu", LRV_BENCH_PARTS: some of
// "import,tabs,print", where without "import" only the base report is imported and without "tabs"
// the tabs are left unopened, LRV_BENCH_STARTS: how many fresh windows each renderer starts, so
// that the first print view after a start is timed more than once). Each size is also imported
// alone in a fresh window, as the first import after the window's start (LRV_BENCH_FIRSTS_ONLY=1
// times only those). Each start has a home of its own; Mesa's compiled shaders are kept in one
// folder per renderer, as a desktop's own cache keeps them between the program's starts, filled
// first by a warm-up start that goes through every step on the base report and is not timed.
// Every run then goes through the same starts again with an empty one each, as on the program's
// first start on a machine; LRV_BENCH_SHADERS=kept or =fresh runs only the one. LRV_BENCH_LONG (deals) stores a long backtest through the SQL service and times its
// dashboard's open, an Apply and its Equity and List of trades tabs beside the same steps on the
// base report; LRV_BENCH_MT4=1 imports the base report's trades as a MetaTrader 4 report too,
// beside the base import. Prints figures; asserts nothing. WebKit reports no long tasks, so each
// longest gap is printed with the step the page showed at its two ends.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { longBacktestStatements } from './longLibrary.mjs'
import { runsText } from './pageTiming.mjs'
import { syntheticMt4Report } from './syntheticMt4.mjs'
import { chosenRenderers, renderers, runWindow } from './windowRun.mjs'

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

const parts = new Set((process.env.LRV_BENCH_PARTS ?? 'import,tabs,print').split(','))
const starts = Number(process.env.LRV_BENCH_STARTS ?? 1)
const shaderModes = ['kept', 'fresh'].filter((mode) => (process.env.LRV_BENCH_SHADERS ?? mode) === mode)

const reports = (parts.has('import') ? [1, 2, 4] : [1]).map((times) => {
  const deals = times * dealCount
  const name = `Run of ${deals}`
  const path = join(dataDir, 'reports', `${name}.html`)
  const trades = Math.floor((deals - 1) / 2)
  writeFileSync(path, syntheticReport(syntheticTrades(trades)))
  return { deals, trades, name, path }
})
if (process.env.LRV_BENCH_MT4 === '1') {
  const { deals, trades } = reports[0]
  const name = `MetaTrader 4 run of ${deals}`
  const path = join(dataDir, 'reports', `${name}.html`)
  writeFileSync(path, syntheticMt4Report(syntheticTrades(trades)))
  reports.push({ deals, trades, name, path })
}
const longDeals = Number(process.env.LRV_BENCH_LONG ?? 0)
const long = longDeals > 0 ? { name: `Long run of ${longDeals}`, statements: longBacktestStatements(`Long run of ${longDeals}`, longDeals) } : null
const dealsQuery =
  'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
  'balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq'
const chosen = chosenRenderers()
const firstsOnly = process.env.LRV_BENCH_FIRSTS_ONLY === '1'

const f = (ms) => `${ms.toFixed(0)} ms`
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ')
const gaps = (runs) => runsText(runs.map((r) => r.gap))
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// One start of the window on a fresh home with the renderer's settings; answers what the drive measured.
async function driveWindow(renderer, round, { chosenReports = reports, firstOnly = false, tabs = parts.has('tabs'), print = parts.has('print'), freshShaders = false } = {}) {
  const runHome = join(home, `${renderer}-${round}`)
  const out = join(outDir, `result-${renderer}-${round}.json`)
  const setup = JSON.stringify({ reports: chosenReports, out, dealsQuery, firstOnly, tabs, print, long: firstOnly ? null : long }).replaceAll('\\', '\\\\').replaceAll("'", "\\'")
  const drive = join(home, `drive-${renderer}.js`)
  writeFileSync(drive, readFileSync(join(here, 'windowDrive.js'), 'utf8').replace('@SETUP@', setup))
  const shaderCache = freshShaders ? null : join(work, `shaders-${renderer}`)
  return runWindow({ home, runHome, appdata, drive, out, env: renderers[renderer].env, timeoutMs, shaderCache })
}

try {
  for (const shaders of shaderModes) {
    const freshShaders = shaders === 'fresh'
    for (const renderer of chosen) {
      const on = `window, ${renderers[renderer].label}, Mesa's shaders ${freshShaders ? 'fresh at each start' : 'kept'}`
      if (!freshShaders) {
        await driveWindow(renderer, 'warm-up', { chosenReports: [reports[0]], tabs: true, print: true })
        console.log(`${on}: warm-up start done, Mesa's shaders kept for the starts below (load ${load()})`)
      }
      for (const [round, report] of (parts.has('import') ? reports : []).entries()) {
        const [i] = (await driveWindow(renderer, `first-${round}-${shaders}`, { chosenReports: [report], firstOnly: true, freshShaders })).imports
        console.log(`${on}: first import after the window's start, ${i.deals} deals: longest frame gap ${f(i.gap)} (goal under 100 ms) between ${i.between}; longest list read during it ${f(i.reads.longest)}; anchor: the whole import ${f(i.ms)} (load ${load()})`)
        console.log(`${on}:   its longest gaps: ${i.top.map((g) => `${f(g.gap)} at ${f(g.from)} (${g.between})`).join('; ')}; the page thread held at most ${f(i.hold)} at ${f(i.holdFrom)}`)
        console.log(`${on}:   in the longest gap (ms from its start): ${i.held.join('; ')}`)
      }
      if (firstsOnly) continue
      for (let round = 0; round < starts; round++) {
        console.log(`load average at start (${renderer}, window start ${round + 1}): ${load()}`)
        const result = await driveWindow(renderer, `${round}-${shaders}`, { freshShaders })
        for (const i of result.imports) {
          console.log(`${on}: import of ${i.deals} deals (${i.name}): longest frame gap ${f(i.gap)} (goal under 100 ms) between ${i.between}; longest list read during it ${f(i.reads.longest)} of ${i.reads.count} (goal under 200 ms); anchor: the whole import to the row's figures ${f(i.ms)}`)
        }
        console.log(`${on}: dashboard open of ${dealCount} deals: ${runsText(result.opens.map((r) => r.ms))}, longest frame gap ${gaps(result.opens)} (goal under 200 ms); anchor: its deals read alone as arrays ${runsText(result.dealsRead)}`)
        for (const [tab, runs] of Object.entries(result.tabs)) {
          console.log(`${on}:   tab ${tab} opened: ${runsText(runs.map((r) => r.ms))}, longest frame gap ${gaps(runs)} (goal under 200 ms)`)
        }
        if (result.long) {
          const pair = (pick) => [result.long.short.map(pick), result.long.long.map(pick)]
          for (const [label, pick] of [['open', (s) => s.open], ['Apply', (s) => s.apply], ['Equity tab', (s) => s.tabs.equity], ['List of trades', (s) => s.tabs.trades]]) {
            const [short, longRuns] = pair(pick)
            const ratio = median(longRuns.map((r) => r.gap)) / Math.max(1, median(short.map((r) => r.gap)))
            console.log(`${on}: ${label} of the ${longDeals}-deal backtest: ${runsText(longRuns.map((r) => r.ms))}, longest frame gap ${gaps(longRuns)}; anchor: the same on the ${dealCount}-deal one ${runsText(short.map((r) => r.ms))}, longest frame gap ${gaps(short)}; ratio of the gaps ${ratio.toFixed(2)} (goal within 3, none over 100 ms) (load ${load()})`)
          }
        }
        if (result.prints.length === 0) continue
        console.log(`${on}:   printable report built until Print is enabled: ${runsText(result.prints.map((r) => r.ms))}, longest frame gap ${gaps(result.prints)} (goal under 200 ms)`)
        for (const [i, r] of result.prints.entries()) console.log(`${on}:     run ${i + 1}: the longest gap ${f(r.gap)} between ${r.between}; a 5 ms timer of the page late by at most ${f(r.busy)}`)
        console.log(`load average at the end (${renderer}): ${load()}`)
      }
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true })
}
