// Times, in Chromium over serve mode, the page's work where the user waits, each figure beside an
// anchor measured in the same run: the import of a 40,000-deal report and of one twice as large (the
// page's longest stall, and the longest list read answered while it stores), the dashboard's open of
// the 40,000 deals (against their read alone),
// Monte Carlo of 5,000 × 20,000 trades (against a plain resampling loop), the printable report of
// its 20,000 trades (open and print lay-out, against a plain table of the same rows) and the list's
// figure fill at 50 and at 2,000 listed backtests (against reading and summing one backtest's deals)
// with a sort of 1,000 rows. Run by hand after a build: cd page && node bench/waits.bench.mjs
// (LRV_BENCH_DEALS, LRV_BENCH_ROWS to change the sizes). Prints figures; asserts nothing.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { importReports, ipcCall, openApp, timedIpcCall } from '../e2e/pageSteps.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { runsText, timed } from './pageTiming.mjs'

const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)
const manyRows = Number(process.env.LRV_BENCH_ROWS ?? 2000)
// LRV_BENCH_PARTS: some of "open,mc,pdf,fill" (all by default); the import is always timed
const parts = new Set((process.env.LRV_BENCH_PARTS ?? 'open,mc,pdf,fill').split(','))

// In the page: the longest gap between two animation frames from now until `stopStall()`.
async function startStall(page) {
  await page.evaluate(() => {
    const w = window
    w.__stall = { longest: 0, last: performance.now(), on: true }
    const frame = (now) => {
      const s = w.__stall
      s.longest = Math.max(s.longest, now - s.last)
      s.last = now
      if (s.on) requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
  })
}

async function stopStall(page) {
  return page.evaluate(() => {
    window.__stall.on = false
    return window.__stall.longest
  })
}

const f = (ms) => `${ms.toFixed(0)} ms`

// In the page: a list read every 100 ms until `stopReads()`, each timed from its send to its answer.
async function startReads(page) {
  await page.evaluate(() => {
    const w = window
    const token = sessionStorage.getItem('lrv.serve.token')
    w.__reads = { longest: 0, count: 0, on: true }
    const body = JSON.stringify({ db: 'sqlite:lrv.db', query: 'SELECT id, name, created_at FROM reports ORDER BY created_at DESC', values: [] })
    const read = async () => {
      while (w.__reads.on) {
        const t0 = performance.now()
        const r = await fetch(`/ipc/${encodeURIComponent('plugin:sql|select')}`, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token }, body })
        await r.json()
        w.__reads.longest = Math.max(w.__reads.longest, performance.now() - t0)
        w.__reads.count += 1
        await new Promise((resolve) => setTimeout(resolve, 100))
      }
    }
    w.__reads.done = read()
  })
}

async function stopReads(page) {
  return page.evaluate(async () => {
    window.__reads.on = false
    await window.__reads.done
    return { longest: window.__reads.longest, count: window.__reads.count }
  })
}

// One import timed: the page's longest stall and the longest list read while it runs.
async function timedImport(page, path, deals) {
  await startStall(page)
  await startReads(page)
  const start = Date.now()
  await importReports(page, [path], { timeout: 1_200_000 })
  const ms = Date.now() - start
  const stall = await stopStall(page)
  const reads = await stopReads(page)
  console.log(`import of ${deals} deals: longest stall ${f(stall)} (goal under 200 ms); longest list read during it ${f(reads.longest)} of ${reads.count} (goal under 200 ms); anchor: the whole import ${f(ms)}`)
}

async function sql(page, query, values = []) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  return ipcCall(page, 'plugin:sql|select', { db, query, values })
}

async function execute(page, statements) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  return ipcCall(page, 'plugin:sql|batch', { db, statements })
}

// Copies of one stored backtest, its deals included, without list figures.
async function cloneBacktest(page, id, copies) {
  const columns = async (query, skip) => Object.keys((await sql(page, query, [id]))[0]).filter((n) => !skip.includes(n))
  const reportCols = (await columns('SELECT * FROM reports WHERE id = $1', ['id', 'list_stats'])).join(', ')
  const dealCols = (await columns('SELECT * FROM deals WHERE report_id = $1 LIMIT 1', ['id', 'report_id'])).join(', ')
  for (let done = 0; done < copies; done += 50) {
    const n = Math.min(50, copies - done)
    const statements = []
    for (let i = 0; i < n; i++) {
      statements.push({ query: `INSERT INTO reports (${reportCols}) SELECT ${reportCols} FROM reports WHERE id = $1`, values: [id] })
      statements.push({
        query: `INSERT INTO deals (report_id, ${dealCols}) SELECT (SELECT MAX(id) FROM reports), ${dealCols} FROM deals WHERE report_id = $1`,
        values: [id],
      })
    }
    await execute(page, statements)
  }
}

// The list page from another section, timed until every row shows its figures.
async function fillTime(page, rows) {
  await page.locator('.topnav [data-section="portfolios"]').click()
  await page.waitForTimeout(300)
  const start = Date.now()
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll('td[data-col="stab"]')]
      return cells.length === n && cells.every((c) => c.textContent.trim() !== '—' && c.textContent.trim() !== '…')
    },
    rows,
    { timeout: 3_600_000, polling: 200 },
  )
  return Date.now() - start
}

const home = mkdtempSync(join(tmpdir(), 'lrv-bench-waits-'))
// serve mode's stand-in dialog picks only in the home folder
const serve = await startServe({}, { home })
const browser = await launchBrowser()
try {
  console.log(`load average at start: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const big = join(dir, 'Long run.html')
  writeFileSync(big, syntheticReport(syntheticTrades(Math.floor((dealCount - 1) / 2))))
  const larger = join(dir, 'Longer run.html')
  writeFileSync(larger, syntheticReport(syntheticTrades(Math.floor((2 * dealCount - 1) / 2))))
  const small = join(dir, 'Short run.html')
  writeFileSync(small, syntheticReport(syntheticTrades(200)))
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } })
  const { page, errors } = await openApp(context, serve)
  page.on('pageerror', (e) => console.error(String(e)))
  const cdp = await context.newCDPSession(page)

  // -- import: the page's longest stall while the report is read and stored, and list reads beside it
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await timedImport(page, big, dealCount)
  await page.locator('td[data-col="stab"]').filter({ hasNotText: '—' }).filter({ hasNotText: '…' }).waitFor({ timeout: 600_000 })
  await timedImport(page, larger, 2 * dealCount)
  await page.locator('td[data-col="stab"]').filter({ hasNotText: '—' }).filter({ hasNotText: '…' }).first().waitFor({ timeout: 600_000 })
  const [{ id: largerId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Longer run'")
  await execute(page, [{ query: 'DELETE FROM reports WHERE id = $1', values: [largerId] }])
  await page.locator('.topnav [data-section="portfolios"]').click()
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('report-name').getByText('Long run', { exact: true }).waitFor()

  // -- the dashboard's open of the large backtest, its deals read alone through the SQL service beside it
  if (parts.has('open')) {
    const [{ id: bigId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Long run'")
    const query = 'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq'
    const opens = []
    const asObjects = []
    const asArrays = []
    for (let i = 0; i < 3; i++) {
      opens.push(await timed(page, 'document.querySelector(\'[data-testid="report-name"]\').click()', 'return document.querySelector(\'[data-testid="ov-net"]\') !== null'))
      await page.getByTestId('dash-back').click()
      await page.getByTestId('report-name').getByText('Long run', { exact: true }).waitFor()
      const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
      asObjects.push((await timedIpcCall(page, 'plugin:sql|select', { db, query, values: [bigId] })).ms)
      asArrays.push((await timedIpcCall(page, 'plugin:sql|select', { db, query, values: [bigId], arrays: true })).ms)
    }
    console.log(`dashboard open of ${dealCount} deals (click to overview drawn): ${runsText(opens)} (goal under 1000 ms); anchor: the deals read alone ${runsText(asArrays)} as arrays, ${runsText(asObjects)} as objects`)
  }

  await page.getByTestId('report-name').getByText('Long run', { exact: true }).click()
  await page.getByTestId('ov-net').waitFor()

  // -- Monte Carlo on the dashboard, and a plain resampling loop of the same size in the page
  if (parts.has('mc')) {
    await page.locator('[data-tab="mc"]').click()
    await page.getByTestId('mc-sims-5000').click()
    await page.getByTestId('mc-future').fill('20000')
    await startStall(page)
    const mcMs = await timed(page, 'document.querySelector(\'[data-testid="mc-run"]\').click()', 'return document.querySelector(\'[data-testid="mc-tiles"]\') !== null')
    const mcStall = await stopStall(page)
    const plainMs = await page.evaluate(() => {
      const sample = Float64Array.from({ length: 20000 }, () => Math.random() * 200 - 90)
      const balance = new Float64Array(5000).fill(10000)
      const t0 = performance.now()
      for (let k = 0; k < 20000; k++) for (let s = 0; s < 5000; s++) balance[s] += sample[Math.floor(Math.random() * sample.length)]
      return performance.now() - t0 + (balance[0] === 0 ? 1 : 0)
    })
    console.log(`Monte Carlo 5,000 × 20,000: ${f(mcMs)}, longest stall ${f(mcStall)} (goal under 100 ms); anchor: the plain resampling loop ${f(plainMs)}; ratio ${(mcMs / plainMs).toFixed(2)} (goal within 2)`)
    await page.locator('[data-tab="overview"]').click()
  }

  // -- the printable report of every trade, and a plain table of as many rows
  if (parts.has('pdf')) {
    const counters = async () => (await cdp.send('Memory.getDOMCounters')).nodes
    const heap = async () => (await cdp.send('Runtime.getHeapUsage')).usedSize / 1e6
    await cdp.send('HeapProfiler.collectGarbage')
    const nodesBefore = await counters()
    const openMs = await timed(
      page,
      'document.querySelector(\'[data-testid="dash-export-pdf"]\').click()',
      'return document.querySelector(\'[data-testid="pdf-trades"] tbody tr:last-child\') !== null',
    )
    await cdp.send('HeapProfiler.collectGarbage')
    const tradeRows = await page.locator('[data-testid="pdf-trades"] tbody tr').count()
    const nodes = (await counters()) - nodesBefore
    const heapMb = await heap()
    await page.emulateMedia({ media: 'print' })
    const printStart = Date.now()
    await page.pdf({ path: join(home, 'report.pdf'), preferCSSPageSize: true, printBackground: true, timeout: 0 })
    const printMs = Date.now() - printStart
    await page.emulateMedia({ media: 'screen' })
    await page.getByTestId('pdf-close').click()
    const plainTable = await page.evaluate((n) => {
      const t0 = performance.now()
      const table = document.createElement('table')
      const body = table.createTBody()
      for (let i = 0; i < n; i++) {
        const tr = body.insertRow()
        for (let c = 0; c < 10; c++) tr.insertCell().textContent = `${i}.${c}`
      }
      document.body.append(table)
      const h = table.offsetHeight
      const ms = performance.now() - t0
      table.remove()
      return ms + (h < 0 ? 1 : 0)
    }, tradeRows)
    console.log(`printable report of ${tradeRows} trades: open ${f(openMs)} (goal under 2000 ms), ${nodes} DOM nodes (${(nodes / Math.max(1, tradeRows)).toFixed(1)} a trade), JS heap ${heapMb.toFixed(0)} MB; print lay-out ${f(printMs)} (goal under 20000 ms); anchor: a plain table of as many rows of 10 cells, built and laid out ${f(plainTable)}`)
  }

  // -- the list's figure fill at 50 and at many rows, one backtest's deals read and summed beside it
  await page.getByTestId('dash-back').click()
  if (parts.has('fill')) {
    await importReports(page, [small])
    await page.getByTestId('report-name').getByText('Short run', { exact: true }).waitFor({ timeout: 600_000 })
    const [{ id: smallId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Short run'")
    const [{ id: bigId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Long run'")
    await execute(page, [{ query: 'DELETE FROM deals WHERE report_id = $1', values: [bigId] }, { query: 'DELETE FROM reports WHERE id = $1', values: [bigId] }])
    let anchor = Infinity
    for (let i = 0; i < 5; i++) {
      const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
      const { value: rows, ms } = await timedIpcCall(page, 'plugin:sql|select', { db, query: 'SELECT profit FROM deals WHERE report_id = $1', values: [smallId] })
      const t0 = performance.now()
      let sum = 0
      for (const r of rows) sum += r.profit
      anchor = Math.min(anchor, ms + performance.now() - t0 + (Number.isNaN(sum) ? 1 : 0))
  }
  const perFill = {}
  for (const rows of [50, manyRows]) {
    const have = (await sql(page, 'SELECT COUNT(*) AS n FROM reports'))[0].n
    await cloneBacktest(page, smallId, rows - have)
    await execute(page, [{ query: 'UPDATE reports SET list_stats = NULL', values: [] }])
    perFill[rows] = (await fillTime(page, rows)) / rows
  }
  console.log(`list figures, one backtest's fill: ${perFill[50].toFixed(1)} ms at 50 rows, ${perFill[manyRows].toFixed(1)} ms at ${manyRows} rows, ratio ${(perFill[manyRows] / perFill[50]).toFixed(2)} (goal within 1.5); anchor: its deals read and summed ${f(anchor)}`)
  const sortMs = await timed(
    page,
    'document.querySelector(\'th[data-col="pl"]\').click()',
    'return document.querySelector(\'th[data-col="pl"]\')?.textContent.includes(\'↓\') || document.querySelector(\'th[data-col="pl"]\')?.textContent.includes(\'↑\')',
  )
  console.log(`a sort of ${manyRows} rows, click to drawn: ${f(sortMs)} (goal under 200 ms at 1,000)`)
  }
  for (const e of errors) console.error(e)
  console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
} finally {
  await browser.close()
  await serve.stop()
  rmSync(home, { recursive: true, force: true })
}
