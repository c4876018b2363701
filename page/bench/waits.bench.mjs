// Times, in Chromium over serve mode, the page's work where the user waits, each figure beside an
// anchor measured in the same run: the import of a 40,000-deal report and of ones twice and four
// times as large (the page's longest frame gap with the long tasks beside it, and the longest list
// read answered while it stores), the dashboard's open of the 40,000 deals (against their read
// alone) with the frame gaps of the open and of its List of trades and Trade analysis tabs, Monte Carlo of 5,000 × 20,000 trades (against a plain
// loop with the same bookkeeping), the print of the printable report at 5,000, 20,000 and 40,000
// trades (time and the renderers' peak memory, against a plain table of the same rows printed the
// same way) and the list's figure fill at 50 and at 2,000 listed backtests (against reading one backtest's deals as arrays, as the fill does, and summing them)
// with a sort of 1,000 rows. Run by hand after a build: cd page && node bench/waits.bench.mjs
// (LRV_BENCH_DEALS, LRV_BENCH_ROWS, LRV_BENCH_PRINT to change the sizes). Prints figures; asserts nothing.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { importReports, ipcCall, openApp, timedIpcCall } from '../e2e/pageSteps.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { runsText, startStall, stallText, stopStall, tasksText, timed } from './pageTiming.mjs'

const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)
const manyRows = Number(process.env.LRV_BENCH_ROWS ?? 2000)
// LRV_BENCH_PARTS: some of "open,mc,pdf,fill" (all by default); the import is always timed
const parts = new Set((process.env.LRV_BENCH_PARTS ?? 'open,mc,pdf,fill').split(','))

const f = (ms) => `${ms.toFixed(0)} ms`

const printSizes = (process.env.LRV_BENCH_PRINT ?? '5000,20000,40000').split(',').map(Number)
const printTimeout = 1_800_000

// A plain table of `n` rows of ten texts like a trade's, on the report's paper.
function plainTableHtml(n) {
  const rows = []
  for (let i = 0; i < n; i++) {
    rows.push(`<tr><td>${i + 1}</td><td>Buy</td><td>EURUSD</td><td>0.10</td><td>02.01.2024 08:00</td><td>1.1002</td><td>02.01.2024 12:00</td><td>1.1015</td><td>$13.00</td><td>alpha</td></tr>`)
  }
  return `<style>@page { size: A4; margin: 10mm } body { margin: 0; font: 9px monospace } table { width: 100%; border-collapse: collapse }</style><table><tbody>${rows.join('')}</tbody></table>`
}

let browserCdp = null

async function rendererPids() {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo')
  return processInfo.filter((p) => p.type === 'renderer').map((p) => p.id)
}

const peakKb = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1])

// Runs `print` with the renderers' peak resident sizes reset before: { ms, mb } (ms null when it failed).
async function printPeak(print) {
  const pids = await rendererPids()
  for (const pid of pids) writeFileSync(`/proc/${pid}/clear_refs`, '5')
  const start = Date.now()
  let ms = null
  try {
    await print()
    ms = Date.now() - start
  } catch (e) {
    console.log(`  print failed after ${f(Date.now() - start)}: ${String(e).split('\n')[0]}`)
  }
  const alive = pids.filter((pid) => existsSync(`/proc/${pid}/status`))
  return { ms, mb: Math.max(0, ...alive.map(peakKb)) / 1024 }
}

const printText = (r) => `${r.ms === null ? 'did not finish' : f(r.ms)} at ${r.mb.toFixed(0)} MB renderer peak`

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

// From outside the page: the same list read every 100 ms straight to the serve address, so that its
// time is the SQL service's alone, not also the page's thread answering late.
function startOutsideReads(serve) {
  const r = { longest: 0, count: 0, on: true }
  const body = JSON.stringify({ db: 'sqlite:lrv.db', query: 'SELECT id, name, created_at FROM reports ORDER BY created_at DESC', values: [] })
  const done = (async () => {
    while (r.on) {
      const t0 = performance.now()
      const answer = await fetch(`${serve.origin}/ipc/${encodeURIComponent('plugin:sql|select')}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': serve.token },
        body,
      })
      await answer.json()
      r.longest = Math.max(r.longest, performance.now() - t0)
      r.count += 1
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
  })()
  return async () => ((r.on = false), await done, r)
}

// One import timed until its row shows its figures: the page's longest stall and the longest list
// read while it runs, in the page and from outside it.
async function timedImport(page, path, deals) {
  const name = path.split('/').pop().replace(/\.html$/, '')
  await startStall(page)
  await startReads(page)
  const stopOutside = startOutsideReads(serve)
  const start = Date.now()
  await importReports(page, [path], { timeout: 1_200_000 })
  await page.waitForFunction(
    (n) => [...document.querySelectorAll('tr[data-report-id]')].some((tr) =>
      tr.querySelector('[data-testid="report-name"]')?.textContent.trim() === n &&
      !['—', '…', ''].includes(tr.querySelector('td[data-col="stab"]')?.textContent.trim() ?? '')),
    name,
    { timeout: 1_200_000, polling: 50 },
  )
  const ms = Date.now() - start
  // work that trails the drawn row counts too
  await page.waitForTimeout(500)
  const stall = await stopStall(page)
  const reads = await stopReads(page)
  const outside = await stopOutside()
  console.log(`import of ${deals} deals: ${stallText(stall)} (goal under 100 ms); longest list read during it ${f(reads.longest)} of ${reads.count} in the page, ${f(outside.longest)} of ${outside.count} from outside it (goal under 200 ms); anchor: the whole import to the row's figures ${f(ms)}`)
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

// The select of a backtest's deals read alone (the database layer's getDeals: its first page of
// 10,000 rows, which holds every deal of the backtest read here); the fill reads a few backtests'
// deals in one select of the same columns.
const SELECT_DEALS =
  'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
  'balance, comment, seq, id FROM deals WHERE report_id = $1 ORDER BY time_ms, seq, id LIMIT $2'

// The list page from another section: the time until its first rows are drawn, and until every
// backtest's figures are stored and the drawn rows show them.
async function switchTimes(page, timeout) {
  await page.locator('.topnav [data-section="portfolios"]').click()
  await page.waitForTimeout(300)
  const start = Date.now()
  const shownMs = await timed(
    page,
    'document.querySelector(\'.topnav [data-section="backtests"]\').click()',
    'return document.querySelector("tr[data-report-id]") !== null',
  )
  for (;;) {
    const [{ n }] = await sql(page, 'SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')
    if (n === 0) break
    if (Date.now() - start > timeout) throw new Error('the fill did not end')
    // seldom, so that the asking does not slow the fill it times
    await page.waitForTimeout(250)
  }
  await page.waitForFunction(
    () => [...document.querySelectorAll('td[data-col="stab"]')].every((c) => !['—', '…'].includes(c.textContent.trim())),
    null,
    { timeout, polling: 50 },
  )
  return { shownMs, fillMs: Date.now() - start }
}

// In the page: a bare table of `rows` rows with the texts of the first drawn list row, built and
// laid out.
async function bareTableMs(page, rows) {
  return page.evaluate((n) => {
    const texts = [...document.querySelector('tr[data-report-id]').cells].map((c) => c.textContent)
    const t0 = performance.now()
    const table = document.createElement('table')
    const body = table.createTBody()
    for (let i = 0; i < n; i++) {
      const tr = body.insertRow()
      for (const text of texts) tr.insertCell().textContent = text
    }
    document.body.append(table)
    const h = table.offsetHeight
    const ms = performance.now() - t0
    table.remove()
    return ms + (h < 0 ? 1 : 0)
  }, rows)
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
  const larger = [2, 4].map((times) => {
    const path = join(dir, `Run of ${times * dealCount}.html`)
    writeFileSync(path, syntheticReport(syntheticTrades(Math.floor((times * dealCount - 1) / 2))))
    return { path, deals: times * dealCount, name: `Run of ${times * dealCount}` }
  })
  const small = join(dir, 'Short run.html')
  writeFileSync(small, syntheticReport(syntheticTrades(200)))
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } })
  const { page, errors } = await openApp(context, serve)
  page.on('pageerror', (e) => console.error(String(e)))
  browserCdp = await browser.newBrowserCDPSession()

  // -- import: the page's longest stall while the report is read and stored, and list reads beside it
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await timedImport(page, big, dealCount)
  for (const run of larger) {
    await timedImport(page, run.path, run.deals)
    const [{ id }] = await sql(page, 'SELECT id FROM reports WHERE name = $1', [run.name])
    await execute(page, [{ query: 'DELETE FROM reports WHERE id = $1', values: [id] }])
  }
  await page.locator('.topnav [data-section="portfolios"]').click()
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('report-name').getByText('Long run', { exact: true }).waitFor()

  // -- the dashboard's open of the large backtest, its deals read alone through the SQL service beside it
  if (parts.has('open')) {
    const [{ id: bigId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Long run'")
    const query = 'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq'
    const opens = []
    const openStalls = []
    const tabStalls = { trades: [], ta: [] }
    const tabDone = { trades: 'return document.querySelector(\'[data-testid="tl-row"]\') !== null', ta: 'return document.querySelector(\'[data-testid="ta-card"]\') !== null' }
    const asObjects = []
    const asArrays = []
    for (let i = 0; i < 3; i++) {
      await startStall(page)
      opens.push(await timed(page, 'document.querySelector(\'[data-testid="report-name"]\').click()', 'return document.querySelector(\'[data-testid="ov-net"]\') !== null'))
      await page.waitForTimeout(300)
      openStalls.push(await stopStall(page))
      // each tab opened from the overview, its first rows or cards drawn
      for (const key of ['trades', 'ta']) {
        await startStall(page)
        await timed(page, `document.querySelector('[data-tab="${key}"]').click()`, tabDone[key])
        await page.waitForTimeout(300)
        tabStalls[key].push(await stopStall(page))
        await page.locator('[data-tab="overview"]').click()
        await page.getByTestId('ov-net').waitFor()
      }
      await page.getByTestId('dash-back').click()
      await page.getByTestId('report-name').getByText('Long run', { exact: true }).waitFor()
      const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
      asObjects.push((await timedIpcCall(page, 'plugin:sql|select', { db, query, values: [bigId] })).ms)
      asArrays.push((await timedIpcCall(page, 'plugin:sql|select', { db, query, values: [bigId], arrays: true })).ms)
    }
    const gaps = (stalls) => `${runsText(stalls.map((s) => s.gap))}, ${tasksText(stalls.reduce((a, b) => (a.gap > b.gap ? a : b)).tasks)} in the worst`
    console.log(`dashboard open of ${dealCount} deals (click to overview drawn): ${runsText(opens)} (goal under 1000 ms); anchor: the deals read alone ${runsText(asArrays)} as arrays, ${runsText(asObjects)} as objects`)
    console.log(`  its longest frame gap: ${gaps(openStalls)} (goal under 200 ms)`)
    console.log(`  List of trades opened: longest frame gap ${gaps(tabStalls.trades)} (goal under 200 ms)`)
    console.log(`  Trade analysis opened: longest frame gap ${gaps(tabStalls.ta)} (goal under 200 ms)`)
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
    // the same draws with the same peak, drawdown and ruin bookkeeping, in one piece
    const plainMs = await page.evaluate(() => {
      const sample = Float64Array.from({ length: 20000 }, () => Math.random() * 200 - 90)
      const balance = new Float64Array(5000).fill(10000)
      const peak = new Float64Array(5000).fill(10000)
      const maxDD = new Float64Array(5000)
      const ruined = new Uint8Array(5000)
      const t0 = performance.now()
      for (let k = 0; k < 20000; k++) {
        for (let s = 0; s < 5000; s++) {
          const b = balance[s] + sample[Math.floor(Math.random() * sample.length)]
          balance[s] = b
          const pk = peak[s]
          if (b > pk) peak[s] = b
          else if (pk > 0) {
            const dd = ((pk - b) / pk) * 100
            if (dd > maxDD[s]) maxDD[s] = dd
          }
          if (b <= 5000) ruined[s] = 1
        }
      }
      return performance.now() - t0 + (balance[0] + maxDD[0] + ruined[0] === -1 ? 1 : 0)
    })
    console.log(`Monte Carlo 5,000 × 20,000: ${f(mcMs)}, ${stallText(mcStall)} (goal under 100 ms); anchor: the plain loop with peak, drawdown and ruin ${f(plainMs)}; ratio ${(mcMs / plainMs).toFixed(2)} (goal within 2)`)
    await page.locator('[data-tab="overview"]').click()
  }

  // -- the printable report of every trade at each size, beside a plain table of as many rows
  // printed the same way; memory is the renderers' peak resident size during the print
  if (parts.has('pdf')) {
    await page.getByTestId('dash-back').click()
    for (const n of printSizes) {
      const file = join(dir, `Print ${n}.html`)
      writeFileSync(file, syntheticReport(syntheticTrades(n)))
      await importReports(page, [file], { timeout: 1_200_000 })
      await page.getByTestId('report-name').getByText(`Print ${n}`, { exact: true }).click()
      await page.getByTestId('ov-net').waitFor({ timeout: 600_000 })
      const openMs = await timed(
        page,
        'document.querySelector(\'[data-testid="dash-export-pdf"]\').click()',
        `return document.querySelectorAll('[data-testid="pdf-trade-row"]').length === ${n}`,
      )
      const report = await printPeak(() => page.pdf({ path: join(home, 'report.pdf'), preferCSSPageSize: true, printBackground: true, timeout: printTimeout }))
      await page.getByTestId('pdf-close').click()
      await page.getByTestId('dash-back').click()
      const plainPage = await context.newPage()
      await plainPage.setContent(plainTableHtml(n), { timeout: printTimeout })
      const plain = await printPeak(() => plainPage.pdf({ path: join(home, 'plain.pdf'), preferCSSPageSize: true, printBackground: true, timeout: printTimeout }))
      await plainPage.close()
      const ratio = report.ms !== null && plain.ms !== null ? (report.ms / plain.ms).toFixed(2) : '—'
      console.log(`print of the report of ${n} trades: open ${f(openMs)}, print ${printText(report)}; anchor: a plain table of ${n} rows of 10 cells printed ${printText(plain)}; time ratio ${ratio} (goal within 3 at 20,000, under 2 GB)`)
    }
  }

  // -- the list's figure fill at 50 and at many rows, one backtest's deals read and summed beside it
  if (!parts.has('pdf')) await page.getByTestId('dash-back').click()
  if (parts.has('fill')) {
    await importReports(page, [small])
    await page.getByTestId('report-name').getByText('Short run', { exact: true }).waitFor({ timeout: 600_000 })
    const [{ id: smallId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Short run'")
    const [{ id: bigId }] = await sql(page, "SELECT id FROM reports WHERE name = 'Long run'")
    await execute(page, [{ query: 'DELETE FROM deals WHERE report_id = $1', values: [bigId] }, { query: 'DELETE FROM reports WHERE id = $1', values: [bigId] }])
    // the anchor: one backtest's deals read with the fill's own select as arrays, as the fill
    // reads them, and summed
    let anchor = Infinity
    for (let i = 0; i < 5; i++) {
      const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
      const { value: answer, ms } = await timedIpcCall(page, 'plugin:sql|select', { db, query: SELECT_DEALS, values: [smallId, 10000], arrays: true })
      const t0 = performance.now()
      const at = answer.columns.indexOf('profit')
      let sum = 0
      for (const r of answer.rows) sum += r[at]
      anchor = Math.min(anchor, ms + performance.now() - t0 + (Number.isNaN(sum) ? 1 : 0))
    }
    for (const rows of [50, manyRows]) {
      const have = (await sql(page, 'SELECT COUNT(*) AS n FROM reports'))[0].n
      await cloneBacktest(page, smallId, rows - have)
      await execute(page, [{ query: 'UPDATE reports SET list_stats = NULL', values: [] }])
      const { shownMs, fillMs } = await switchTimes(page, 3_600_000)
      const bare = await bareTableMs(page, rows)
      console.log(`a list of ${rows} backtests: rows shown ${f(shownMs)} (goal under 300 ms); anchor: a bare table of the same texts ${f(bare)}; ratio ${(shownMs / bare).toFixed(2)}`)
      const perFill = fillMs / rows
      console.log(`  one backtest's figure fill: ${perFill.toFixed(1)} ms; anchor: its deals read with the fill's select as arrays and summed ${anchor.toFixed(1)} ms; ratio ${(perFill / anchor).toFixed(2)} (goal within 2)`)
    }
  const sortMs = await timed(
    page,
    'document.querySelector(\'th[data-col="pl"]\').click()',
    'return document.querySelector(\'th[data-col="pl"]\')?.textContent.includes(\'↓\') || document.querySelector(\'th[data-col="pl"]\')?.textContent.includes(\'↑\')',
  )
  const plainSort = await page.evaluate((n) => {
    const values = Array.from({ length: n }, () => ({ v: Math.random() }))
    const t0 = performance.now()
    values.sort((a, b) => a.v - b.v)
    return performance.now() - t0
  }, manyRows)
  console.log(`a sort of ${manyRows} rows, click to drawn: ${f(sortMs)} (goal under 200 ms at 1,000); anchor: a plain sort of as many records ${plainSort.toFixed(1)} ms`)
  }
  for (const e of errors) console.error(e)
  console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
} finally {
  await browser.close()
  await serve.stop()
  rmSync(home, { recursive: true, force: true })
}
