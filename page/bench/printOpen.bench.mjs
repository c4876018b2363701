// Times, in Chromium over serve mode, the open of the printable report of 20,000 trades: how soon
// it shows, how long its list takes to build and the longest gap between two frames meanwhile
// (goal under 200 ms), beside an anchor measured the same way in the same run: a plain list of as
// many rows of the report's texts put into a page at once. Run by hand after a build:
// cd page && node bench/printOpen.bench.mjs (LRV_BENCH_TRADES to change the size). Prints figures;
// asserts nothing.
import { mkdirSync, writeFileSync } from 'node:fs'
import { loadavg } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { freePort, importReports, openApp, openBacktest } from '../e2e/pageSteps.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'
import { framedWait, runsText } from './pageTiming.mjs'

const n = Number(process.env.LRV_BENCH_TRADES ?? 20000)
const f = (ms) => `${ms.toFixed(0)} ms`

console.log(`load average at start: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
const serve = await startServe({}, { port: await freePort() })
const browser = await launchBrowser()
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } })
  const { page } = await openApp(context, serve)
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const file = join(dir, 'Print run.html')
  writeFileSync(file, syntheticReport(syntheticTrades(n)))
  await importReports(page, [file], { timeout: 1_200_000 })
  await openBacktest(page, 'Print run')

  const shown = []
  const whole = []
  const gaps = []
  for (let run = 0; run < 3; run++) {
    const opened = await framedWait(
      page,
      'document.querySelector(\'[data-testid="dash-export-pdf"]\').click()',
      'return document.querySelector(\'[data-testid="pdf-report"]\') !== null',
    )
    const built = await framedWait(page, '', `return document.querySelectorAll('[data-testid="pdf-trade-row"]').length === ${n}`)
    shown.push(opened.ms)
    whole.push(opened.ms + built.ms)
    gaps.push(Math.max(opened.gap, built.gap))
    await page.getByTestId('pdf-close').click()
  }

  const plainPage = await context.newPage()
  await plainPage.setContent('<body style="font: 9px monospace"></body>')
  const plain = await framedWait(
    plainPage,
    `const rows = []
     for (let i = 0; i < ${n}; i++) rows.push('<div>' + (i + 1) + '  Buy  EURUSD  0.10  02.01.2024 08:00  1.1002  02.01.2024 12:00  1.1015  $13.00  alpha</div>')
     document.body.innerHTML = rows.join('')`,
    `return document.body.childElementCount === ${n}`,
  )
  console.log(
    `printable report of ${n} trades: shown after ${runsText(shown)}, whole after ${runsText(whole)}, longest frame gap ${runsText(gaps)} (goal under 200 ms); anchor: ${n} plain rows put in at once, drawn after ${f(plain.ms)} with a frame gap of ${f(plain.gap)}`,
  )
} finally {
  await browser.close()
  await serve.stop()
}
