// Times the backtest dashboard of a large backtest in Chromium over serve mode: opening it from the
// list (database read, pairing, statistics, overview shown) and recomputing after a settings change.
// Run by hand after a build: cd page && node bench/dashboard.bench.mjs (LRV_BENCH_DEALS to change the
// size; the import of the generated report before the timings takes a while).
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { importReports, ipcCall, openApp, timedIpcCall } from '../e2e/pageSteps.mjs'
import { runsText, servedReport, timed } from './pageTiming.mjs'

const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)
const rounds = 4

// The deals of the backtest read through the host's SQL service alone, as the dashboard reads them.
async function dealsRead(page, reportId) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  const { value: rows, ms } = await timedIpcCall(page, 'plugin:sql|select', {
    db,
    query:
      'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
      'balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq',
    values: [reportId],
  })
  return { ms, rows: rows.length }
}

function line(label, values) {
  console.log(`${label}: ${runsText(values)}`)
}

const serve = await startServe()
const browser = await launchBrowser()
try {
  const path = servedReport(serve, dealCount)

  const { page, errors } = await openApp(browser, serve, { viewport: { width: 1280, height: 900 } })
  for (const e of errors) console.error(e)
  page.on('pageerror', (e) => console.error(String(e)))
  const importStart = Date.now()
  await importReports(page, [path], { timeout: 600000 })
  await page.getByTestId('report-name').waitFor()
  // the list's background fill of its figures ends before the timings start
  await page.locator('td[data-col="stab"]').filter({ hasNotText: '—' }).waitFor({ timeout: 600000 })
  console.log(`import of the generated report: ${((Date.now() - importStart) / 1000).toFixed(1)} s (setup, not timed below)`)
  const reportId = Number(await page.locator('tr[data-report-id]').getAttribute('data-report-id'))

  const opens = []
  for (let i = 0; i < rounds; i++) {
    opens.push(
      await timed(
        page,
        'document.querySelector(\'[data-testid="report-name"]\').click()',
        'return document.querySelector(\'[data-testid="ov-net"]\') !== null',
      ),
    )
    await page.getByTestId('dash-back').click()
    await page.getByTestId('report-name').waitFor()
  }
  const reads = []
  for (let i = 0; i < rounds; i++) reads.push((await dealsRead(page, reportId)).ms)

  await page.getByTestId('report-name').click()
  await page.getByTestId('ov-net').waitFor()
  const recomputes = []
  for (let i = 0; i < rounds; i++) {
    await page.getByTestId('dash-settings').click()
    await page.getByTestId('am-normalize').setChecked(i % 2 === 0)
    const before = await page.getByTestId('ov-net').textContent()
    recomputes.push(
      await timed(
        page,
        'document.querySelector(\'[data-testid="am-apply"]\').click()',
        `return document.querySelector('[data-testid="ov-net"]')?.textContent !== ${JSON.stringify(before)}`,
      ),
    )
  }
  await page.getByTestId('dash-back').click()
  await page.getByTestId('report-name').waitFor()

  line('open the dashboard (click to overview drawn)', opens)
  line('  anchor: the deals read alone through the SQL service', reads)
  line('recompute after a settings change (lot normalisation on or off)', recomputes)
  console.log('goals: open under 1500 ms, recompute under 150 ms')
} finally {
  await browser.close()
  await serve.stop()
}
