// Times, in Chromium over serve mode, the work that grows with what a trader opens, each long case
// beside its short anchor in the same page: a long backtest's dashboard (its open, an Apply of the
// analysis settings, the Equity, List of trades, Trade analysis and Correlation tabs) beside a short one, a portfolio of two long
// members beside one of two short members, the import of a MetaTrader 4 report beside the
// MetaTrader 5 report of the same trades, and the start of a library whose portfolios hold
// reconstructed curves beside the same library without them. Each step is timed from its click to
// its view drawn, with the longest task the page thread ran meanwhile (what holds the page), the
// time of all its long tasks and the page thread's own time (collections included); each figure
// as the median of the rounds beside the first and the worst. Run by hand after a build: cd page && node bench/longWork.bench.mjs
// (LRV_BENCH_PARTS: some of "backtest,portfolio,mt4,start"; LRV_BENCH_SHORT / LRV_BENCH_LONG: the
// backtests' deals, LRV_BENCH_MEMBER_SHORT / LRV_BENCH_MEMBER_LONG: each portfolio member's,
// LRV_BENCH_MT4_TRADES, LRV_BENCH_RECON_POINTS: the points of each stored curve). Prints figures;
// asserts nothing.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { freePort, importReports, ipcCall, openApp, sqlExecute, sqlSelect } from '../e2e/pageSteps.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { longBacktestStatements, portfolioStatements } from './longLibrary.mjs'
import { pageThreadMs, runsText, startStall, stallText, stopStall, timed } from './pageTiming.mjs'
import { libraryStatements } from './startLibrary.mjs'
import { syntheticMt4Report } from './syntheticMt4.mjs'

const env = (name, fallback) => Number(process.env[name] ?? fallback)
const parts = new Set((process.env.LRV_BENCH_PARTS ?? 'backtest,portfolio,mt4,start').split(','))
const shortDeals = env('LRV_BENCH_SHORT', 20001)
const longDeals = env('LRV_BENCH_LONG', 640001)
const memberShort = env('LRV_BENCH_MEMBER_SHORT', 10001)
const memberLong = env('LRV_BENCH_MEMBER_LONG', 320001)
const mt4Trades = env('LRV_BENCH_MT4_TRADES', 20000)
const reconPoints = env('LRV_BENCH_RECON_POINTS', 20000)
const rounds = 3
const timeout = 1_800_000

const f = (ms) => `${ms.toFixed(0)} ms`
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ')
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const longest = (stall) => stall.tasks?.longest ?? 0

async function batch(page, statements) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  return ipcCall(page, 'plugin:sql|batch', { db, statements })
}

// One step: `act` run in the page, timed until `done()` holds and a frame is drawn, with the long
// tasks until a moment after.
async function step(page, act, done) {
  const before = await pageThreadMs(page)
  await startStall(page)
  const ms = await timed(page, act, done)
  await page.waitForTimeout(300)
  const stall = await stopStall(page)
  return { ms, ...stall, thread: (await pageThreadMs(page)) - before }
}

const clickNamed = (testId, name) =>
  `[...document.querySelectorAll('[data-testid="${testId}"]')].find((e) => e.textContent.trim() === ${JSON.stringify(name)}).click()`
const shown = (testId) => `return document.querySelector('[data-testid="${testId}"]') !== null`

// The two changes of the analysis settings each dashboard's Apply is timed with: lot normalisation
// on and off on a backtest, a comment search and none on a portfolio (which rescales no lots).
const settingChanges = {
  'report-name': [(page) => page.getByTestId('am-normalize').setChecked(true), (page) => page.getByTestId('am-normalize').setChecked(false)],
  'pf-name': [(page) => page.getByTestId('am-comment-search').fill('alpha'), (page) => page.getByTestId('am-comment-search').fill('')],
}

// A dashboard's steps, opened from its list by the name's button: the open, two Applies, the
// Equity tab and the List of trades.
async function dashboardSteps(page, testId, name, into) {
  const add = (key, value) => (into[key] ??= []).push(value)
  add('open', await step(page, clickNamed(testId, name), shown('ov-net')))
  for (const change of settingChanges[testId]) {
    await page.getByTestId('dash-settings').click()
    await change(page)
    const before = await page.getByTestId('ov-net').textContent()
    add('Apply', await step(page, "document.querySelector('[data-testid=\"am-apply\"]').click()", `return document.querySelector('[data-testid="ov-net"]')?.textContent !== ${JSON.stringify(before)}`))
  }
  // the chart is drawn once its work is done and its canvas stands
  const drawn = `return document.querySelector('[data-testid="equity-chart"]:not([aria-busy="true"]) canvas') !== null`
  const tabs = [
    ['equity', 'Equity tab', drawn],
    ['trades', 'List of trades', shown('tl-row')],
    ['ta', 'Trade analysis tab', shown('ta-year-row')],
    ['corr', 'Correlation tab', `return document.querySelector('[data-testid="corr-matrix"], [data-testid="corr-empty"]') !== null`],
  ]
  for (const [tab, named, done] of tabs) {
    add(named, await step(page, `document.querySelector('[data-tab="${tab}"]').click()`, done))
    await page.locator('[data-tab="overview"]').click()
    await page.getByTestId('ov-net').waitFor()
  }
  await page.getByTestId('dash-back').click()
  await page.getByTestId(testId).first().waitFor()
}

function compare(what, short, long) {
  for (const key of Object.keys(short[0])) {
    const s = short.map((r) => r[key]).flat()
    const l = long.map((r) => r[key]).flat()
    // a step without long tasks held the page under 50 ms
    const ratio = median(l.map(longest)) / Math.max(50, median(s.map(longest)))
    console.log(`${what} ${key}: short ${runsText(s.map((r) => r.ms))}, longest task ${runsText(s.map(longest))}; long ${runsText(l.map((r) => r.ms))}, longest task ${runsText(l.map(longest))}; ratio of the longest tasks ${ratio.toFixed(2)} (the short's taken as 50 ms when it ran none; goal within 3, no task over 100 ms) (load ${load()})`)
    console.log(`  the page thread's time: short ${runsText(s.map((r) => r.thread))}; long ${runsText(l.map((r) => r.thread))} (goal at most 50 ms a step)`)
    console.log(`  long, its worst: ${stallText(l.reduce((a, b) => (longest(a) > longest(b) ? a : b)))}`)
  }
}

// Waits until every backtest's and portfolio's list figures are stored.
async function filled(page) {
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await page.waitForFunction(() => document.querySelector('tr[data-report-id]') !== null, null, { timeout })
  for (const start = Date.now(); ; ) {
    const [{ n }] = await sqlSelect(page, 'SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')
    if (n === 0) break
    if (Date.now() - start > timeout) throw new Error('the fill did not end')
    await page.waitForTimeout(500)
  }
}

async function dashboards(browser, serve) {
  const { page } = await openApp(browser, serve, { viewport: { width: 1280, height: 900 } })
  page.on('pageerror', (e) => console.error(String(e)))
  const setupStart = Date.now()
  const backtests = parts.has('backtest') ? [['Short run', shortDeals], ['Long run', longDeals]] : []
  const members = parts.has('portfolio')
    ? [['Short member 1', memberShort], ['Short member 2', memberShort], ['Long member 1', memberLong], ['Long member 2', memberLong]]
    : []
  for (const [name, deals] of [...backtests, ...members]) await batch(page, longBacktestStatements(name, deals))
  const idOf = async (name) => (await sqlSelect(page, 'SELECT id FROM reports WHERE name = $1', [name]))[0].id
  if (members.length) {
    await batch(page, portfolioStatements(1, 'Short pair', [await idOf('Short member 1'), await idOf('Short member 2')]))
    await batch(page, portfolioStatements(2, 'Long pair', [await idOf('Long member 1'), await idOf('Long member 2')]))
  }
  await filled(page)
  console.log(`setup: the backtests stored and their list figures filled in ${((Date.now() - setupStart) / 1000).toFixed(1)} s (not timed below; load ${load()})`)

  if (backtests.length) {
    const short = {}
    const long = {}
    for (let i = 0; i < rounds; i++) {
      await dashboardSteps(page, 'report-name', 'Short run', short)
      await dashboardSteps(page, 'report-name', 'Long run', long)
    }
    compare(`backtest of ${shortDeals} / ${longDeals} deals,`, [short], [long])
  }
  if (members.length) {
    await page.getByTestId('topnav').locator('[data-section="portfolios"]').click()
    await page.waitForFunction(
      () => [...document.querySelectorAll('[data-testid="pf-row"] td[data-col="pl"]')].filter((c) => c.textContent.trim() !== '—').length === 2,
      null,
      { timeout, polling: 500 },
    )
    const short = {}
    const long = {}
    for (let i = 0; i < rounds; i++) {
      await dashboardSteps(page, 'pf-name', 'Short pair', short)
      await dashboardSteps(page, 'pf-name', 'Long pair', long)
    }
    compare(`portfolio of two members of ${memberShort} / ${memberLong} deals,`, [short], [long])
  }
  await page.close()
}

// One import timed until its row shows its figures, with the long tasks until a moment after.
async function timedImport(page, path, name) {
  const before = await pageThreadMs(page)
  await startStall(page)
  const start = Date.now()
  await importReports(page, [path], { timeout })
  await page.waitForFunction(
    (n) => [...document.querySelectorAll('tr[data-report-id]')].some((tr) =>
      tr.querySelector('[data-testid="report-name"]')?.textContent.trim() === n &&
      !['—', '…', ''].includes(tr.querySelector('td[data-col="stab"]')?.textContent.trim() ?? '')),
    name,
    { timeout, polling: 50 },
  )
  const ms = Date.now() - start
  await page.waitForTimeout(500)
  const stall = await stopStall(page)
  return { ms, ...stall, thread: (await pageThreadMs(page)) - before }
}

async function mt4Import(browser, serve) {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const trades = syntheticTrades(mt4Trades)
  const { page } = await openApp(browser, serve, { viewport: { width: 1280, height: 900 } })
  page.on('pageerror', (e) => console.error(String(e)))
  const runs = { mt5: [], mt4: [] }
  for (let i = 0; i < rounds; i++) {
    for (const [kind, text] of [['mt5', syntheticReport(trades)], ['mt4', syntheticMt4Report(trades)]]) {
      const name = `${kind} ${i}`
      const path = join(dir, `${name}.html`)
      writeFileSync(path, text)
      runs[kind].push(await timedImport(page, path, name))
    }
  }
  const ratio = median(runs.mt4.map(longest)) / Math.max(50, median(runs.mt5.map(longest)))
  console.log(`import of ${mt4Trades} trades: MetaTrader 4 report ${runsText(runs.mt4.map((r) => r.ms))}, longest task ${runsText(runs.mt4.map(longest))}; anchor: the MetaTrader 5 report of the same trades ${runsText(runs.mt5.map((r) => r.ms))}, longest task ${runsText(runs.mt5.map(longest))}; ratio of the longest tasks ${ratio.toFixed(2)} (goal: no task over 100 ms, within 2) (load ${load()})`)
  console.log(`  the page thread's time: MetaTrader 4 ${runsText(runs.mt4.map((r) => r.thread))}; MetaTrader 5 ${runsText(runs.mt5.map((r) => r.thread))}; import time ratio ${(median(runs.mt4.map((r) => r.ms)) / median(runs.mt5.map((r) => r.ms))).toFixed(2)} (goal within 1.2)`)
  console.log(`  MetaTrader 4, its worst: ${stallText(runs.mt4.reduce((a, b) => (longest(a) > longest(b) ? a : b)))}`)
  await page.close()
}

// Runs in the page before its scripts: notes when the backtest list's first rows are drawn.
function watchFirstRows() {
  window.__firstRows = 0
  const observer = new MutationObserver(() => {
    if (!document.querySelector('tr[data-report-id]')) return
    observer.disconnect()
    requestAnimationFrame(() => (window.__firstRows = performance.now()))
  })
  observer.observe(document, { childList: true, subtree: true })
}

// A reconstructed curve of `points` points, as the dashboards store it.
function reconText(points) {
  const t0 = Date.UTC(2024, 0, 1)
  const list = Array.from({ length: points }, (_, i) => [t0 + i * 60000, 10000 + Math.sin(i / 50) * 300, 10000 + Math.sin(i / 50) * 300 - 20])
  return JSON.stringify({ points: list, bars: points, max_eq_dd: 600, max_eq_dd_pct: 5.8, min_equity: 9680, quality_pct: 99, bars_covered: points, bars_expected: points, kind: 'm1' })
}

async function startWithCurves(browser) {
  const home = mkdtempSync(join(tmpdir(), 'lrv-bench-long-start-'))
  const port = await freePort()
  try {
    let serve = await startServe({}, { home, port })
    const context = await browser.newContext()
    const { page: seed } = await openApp(context, serve)
    for (const [query, values] of libraryStatements(1000, 400)) await sqlExecute(seed, query, values)
    const statements = []
    for (let p = 1; p <= 40; p++) statements.push(...portfolioStatements(p, `Portfolio ${p}`, [2 * p - 1, 2 * p]))
    await batch(seed, statements)
    await seed.evaluate(() => localStorage.setItem('lrv.section', 'backtests'))
    await seed.close()
    await serve.stop()
    const curve = reconText(reconPoints)
    const times = { with: [], without: [] }
    for (let i = 0; i < 5; i++) {
      for (const kind of ['without', 'with']) {
        serve = await startServe({}, { home, port })
        const { page: setter } = await openApp(context, serve)
        await sqlExecute(setter, 'UPDATE portfolios SET equity_recon = $1', [kind === 'with' ? curve : null])
        await setter.close()
        await serve.stop()
        serve = await startServe({}, { home, port })
        const page = await context.newPage()
        await page.addInitScript(watchFirstRows)
        await page.goto(serve.address)
        await page.waitForFunction(() => window.__firstRows > 0, null, { timeout: 120_000 })
        times[kind].push(await page.evaluate(() => window.__firstRows))
        await page.close()
        await serve.stop()
      }
    }
    const ratio = median(times.with) / median(times.without)
    console.log(`start of 1,000 backtests and 40 portfolios, page load to the backtest list's first rows: with a stored curve of ${reconPoints} points each ${runsText(times.with)}; anchor: the same library without the curves ${runsText(times.without)}; ratio ${ratio.toFixed(2)} (goal within 1.1, under 500 ms quiet) (load ${load()})`)
  } finally {
    rmSync(home, { recursive: true, force: true })
  }
}

console.log(`load average at start: ${load()}`)
const browser = await launchBrowser()
try {
  if (parts.has('backtest') || parts.has('portfolio')) {
    const serve = await startServe()
    try {
      await dashboards(browser, serve)
    } finally {
      await serve.stop()
    }
  }
  if (parts.has('mt4')) {
    const home = mkdtempSync(join(tmpdir(), 'lrv-bench-long-mt4-'))
    const serve = await startServe({}, { home })
    try {
      await mt4Import(browser, serve)
    } finally {
      await serve.stop()
      rmSync(home, { recursive: true, force: true })
    }
  }
  if (parts.has('start')) await startWithCurves(browser)
  console.log(`load average at the end: ${load()}`)
} finally {
  await browser.close()
}
