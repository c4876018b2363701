// Times the portfolio dashboard of a large portfolio in Chromium over serve mode: opening it from
// the portfolio list (every member's deals read, paired, scaled, merged and measured, the overview
// shown). Run by hand after a build: cd page && node bench/portfolio.bench.mjs (LRV_BENCH_MEMBERS and
// LRV_BENCH_TRADES change the size; the import of the generated reports before the timings takes a
// while).
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { importReports, ipcCall, openApp, timedIpcCall } from '../e2e/pageSteps.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { runsText, timed } from './pageTiming.mjs'

const memberCount = Number(process.env.LRV_BENCH_MEMBERS ?? 50)
// 999 trades: a balance deal and 1,998 trade deals, about 2,000 deals a backtest
const tradeCount = Number(process.env.LRV_BENCH_TRADES ?? 999)
const rounds = 3

// A portfolio of every stored backtest, multipliers 1, 2, 3 in turn, written through the SQL service.
async function storePortfolio(page) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  const reports = await ipcCall(page, 'plugin:sql|select', { db, query: 'SELECT id FROM reports ORDER BY id', values: [] })
  await ipcCall(page, 'plugin:sql|batch', {
    db,
    statements: [
      { query: "INSERT INTO portfolios (id, name, description, created_at) VALUES (1, 'Bench', NULL, $1)", values: [Date.now()] },
      ...reports.map((r, i) => ({
        query: 'INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order) VALUES (1, $1, $2, $3)',
        values: [r.id, 1 + (i % 3), i],
      })),
    ],
  })
  return reports.length
}

// Every member's deals read through the host's SQL service alone, one backtest after the other.
async function membersRead(page) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  const reports = await ipcCall(page, 'plugin:sql|select', { db, query: 'SELECT id FROM reports ORDER BY id', values: [] })
  let ms = 0
  for (const r of reports) {
    const read = await timedIpcCall(page, 'plugin:sql|select', {
      db,
      query: 'SELECT * FROM deals WHERE report_id = $1 ORDER BY time_ms, seq',
      values: [r.id],
    })
    ms += read.ms
  }
  return ms
}

const serve = await startServe()
const browser = await launchBrowser()
try {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const paths = Array.from({ length: memberCount }, (_, i) => {
    const path = join(dir, `Member ${i + 1}.html`)
    writeFileSync(path, syntheticReport(syntheticTrades(tradeCount), { expert: `Member ${i + 1}` }))
    return path
  })

  const { page, errors } = await openApp(browser, serve, { viewport: { width: 1280, height: 900 } })
  for (const e of errors) console.error(e)
  page.on('pageerror', (e) => console.error(String(e)))
  const importStart = Date.now()
  await importReports(page, paths, { timeout: 1200000 })
  // the list's background fill of the backtests' figures ends before the timings start
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll('td[data-col="stab"]')]
      return cells.length === n && cells.every((c) => c.textContent.trim() !== '—')
    },
    memberCount,
    { timeout: 1200000, polling: 1000 },
  )
  const members = await storePortfolio(page)
  console.log(`import of ${members} generated reports: ${((Date.now() - importStart) / 1000).toFixed(1)} s (setup, not timed below)`)

  await page.locator('.topnav [data-section="portfolios"]').click()
  const fillStart = Date.now()
  await page.locator('[data-testid="pf-row"] td[data-col="pl"]').filter({ hasNotText: '—' }).waitFor({ timeout: 600000 })
  console.log(`the list's figures of the portfolio, computed in the background: ${Date.now() - fillStart} ms`)

  const opens = []
  for (let i = 0; i < rounds; i++) {
    opens.push(
      await timed(
        page,
        'document.querySelector(\'[data-testid="pf-name"]\').click()',
        'return document.querySelector(\'[data-testid="ov-net"]\') !== null',
      ),
    )
    await page.getByTestId('dash-back').click()
    await page.getByTestId('pf-name').waitFor()
  }
  const reads = []
  for (let i = 0; i < rounds; i++) reads.push(await membersRead(page))
  console.log(`open the ${members}-member portfolio (click to overview drawn): ${runsText(opens)}`)
  console.log(`  anchor: every member's deals read alone through the SQL service: ${runsText(reads)}`)
  console.log('goal: under 3000 ms')
} finally {
  await browser.close()
  await serve.stop()
}
