// Times the page over serve mode in Chromium: the round trip of a small call from the page, and
// the import of 200 small MetaTrader 5 reports through the backtest list.
// Run by hand after scripts/build: node bench/serveImport.mjs (LRV_BENCH_REPORTS to change the count).
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { openApp } from '../e2e/pageSteps.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const reportCount = Number(process.env.LRV_BENCH_REPORTS ?? 200)
const roundTrips = 500

// Copies of the small MetaTrader 5 fixture, each on a symbol of its own.
function writeReports(home) {
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const mt5 = readFileSync(join(here, '..', 'tests', 'fixtures', 'mt5-en.html'), 'utf8')
  const paths = []
  for (let i = 0; i < reportCount; i++) {
    const path = join(dir, `Bench ${i}.html`)
    writeFileSync(path, mt5.replaceAll('EURUSD', `EUR${String(i).padStart(3, '0')}`))
    paths.push(path)
  }
  return paths
}

// Sequential calls from the page with its own token, over the browser's kept-alive connection.
async function pageRoundTrip(page) {
  return page.evaluate(async (count) => {
    const token = sessionStorage.getItem('lrv.serve.token')
    const call = () =>
      fetch('/ipc/plugin%3Aapp%7Cversion', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token },
        body: '{}',
      }).then((r) => r.json())
    for (let i = 0; i < 50; i++) await call()
    const times = []
    for (let i = 0; i < count; i++) {
      const start = performance.now()
      await call()
      times.push(performance.now() - start)
    }
    times.sort((a, b) => a - b)
    return { median: times[times.length >> 1], p99: times[Math.floor(times.length * 0.99)] }
  }, roundTrips)
}

const serve = await startServe()
const browser = await launchBrowser()
try {
  const paths = writeReports(serve.home)
  const { page } = await openApp(browser, serve, { viewport: { width: 1500, height: 900 } })

  const trip = await pageRoundTrip(page)
  console.log(`page round trip (${roundTrips} calls): median ${trip.median.toFixed(2)} ms, p99 ${trip.p99.toFixed(2)} ms`)

  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('bts-empty').waitFor()
  await page.getByTestId('import-html').click()
  const dialog = page.locator('[data-lrv-dialog="open"]')
  await dialog.waitFor()
  await dialog.locator('[data-lrv-dialog-input]').fill(paths.join('\n'))
  const start = performance.now()
  await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
  await page.getByTestId('bts-status').filter({ hasText: `Imported: ${reportCount}` }).waitFor({ timeout: 600_000 })
  const importMs = performance.now() - start
  console.log(`import of ${reportCount} reports: ${importMs.toFixed(0)} ms (${(importMs / reportCount).toFixed(1)} ms a report)`)
  await page.close()
} finally {
  await browser.close()
  await serve.stop()
}
