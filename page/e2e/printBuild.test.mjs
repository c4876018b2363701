// The printable report of a long backtest shows at once and builds its list of trades behind a
// progress bar, its charts drawn one per turn after it shows, the print button waiting for both;
// closing it mid-way stops the build. A heading prints with what it heads and the footer with the
// last trades, never on a page of its own.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, hasTool, importReports, openApp, openBacktest } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const LONG = 6000
const SHORT = 60
// a printed trade: its opening and its closing time on one line
const TRADE_LINE = /\d{4}-\d{2}-\d{2} \d{2}:\d{2}.*\d{4}-\d{2}-\d{2} \d{2}:\d{2}/

let serve
let browser
let context
let page
let errors

// a report an earlier test left open is closed first
async function openAfresh(name) {
  if (await page.getByTestId('pdf-close').count()) await page.getByTestId('pdf-close').click()
  await openBacktest(page, name)
}

before(async () => {
  mkdirSync(shots, { recursive: true })
  serve = await startServe({}, { port: await freePort() })
  browser = await launchBrowser()
  context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
  ;({ page, errors } = await openApp(context, serve))
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, 'Long run.html'), syntheticReport(syntheticTrades(LONG)))
  writeFileSync(join(dir, 'Short run.html'), syntheticReport(syntheticTrades(SHORT)))
  await importReports(page, ['Long run', 'Short run'].map((n) => join(dir, `${n}.html`)), { timeout: 120_000 })
})

after(async () => {
  await context?.close()
  await browser?.close()
  await serve?.stop()
})

test('the report shows at once, fills its list behind its progress and prints once the list is whole', async () => {
  await openAfresh('Long run')
  // what the report shows as it comes into the page
  const first = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const seen = new MutationObserver(() => {
          if (!document.querySelector('[data-testid="pdf-report"]')) return
          seen.disconnect()
          resolve({
            report: true,
            progress: document.querySelector('[data-testid="pdf-progress"]')?.getAttribute('aria-valuenow') ?? null,
            printable: document.querySelector('[data-testid="pdf-print"]')?.disabled === false,
            rows: document.querySelectorAll('[data-testid="pdf-trade-row"]').length,
            charts: document.querySelectorAll('[data-testid="pdf-report"] canvas').length,
          })
        })
        seen.observe(document.body, { childList: true, subtree: true })
        document.querySelector('[data-testid="dash-export-pdf"]').click()
      }),
  )
  assert.equal(first.report, true)
  assert.notEqual(first.progress, null, 'the progress bar shows while the list is built')
  assert.ok(Number(first.progress) < 100)
  assert.equal(first.printable, false, 'the print waits for the whole list')
  assert.ok(first.rows < LONG)
  assert.equal(first.charts, 0, 'the charts are drawn after the report shows')
  await page.screenshot({ path: join(shots, 'print-building-1024.png') })

  await page.locator('[data-testid="pdf-print"]:not([disabled])').waitFor({ timeout: 60_000 })
  assert.equal(await page.getByTestId('pdf-trade-row').count(), LONG)
  assert.equal(await page.getByTestId('pdf-progress').count(), 0)
  assert.equal(await page.locator('[data-testid="pdf-report"] .pdf-chart-wait').count(), 0, 'every chart is drawn before Print')
  assert.ok((await page.getByTestId('chart-picture').count()) > 1, 'every chart keeps its picture for print')
  assert.equal(await page.evaluate(() => document.title), 'Long run', 'the page title names the printed file')
  await page.getByTestId('pdf-close').click()
  await page.getByTestId('pdf-report').waitFor({ state: 'detached' })
  assert.notEqual(await page.evaluate(() => document.title), 'Long run')

  // closed while it builds: nothing more is added, and no error follows
  await page.getByTestId('dash-export-pdf').click()
  await page.getByTestId('pdf-progress').waitFor()
  await page.getByTestId('pdf-close').click()
  await page.waitForTimeout(500)
  assert.equal(await page.getByTestId('pdf-report').count(), 0)
  assert.deepEqual(errors, [])
})

test('a heading prints with what it heads and the footer with the last trades', async () => {
  for (const [name, count] of [
    ['Short run', SHORT],
    ['Long run', LONG],
  ]) {
    await openAfresh(name)
    await page.getByTestId('dash-export-pdf').click()
    await page.locator('[data-testid="pdf-print"]:not([disabled])').waitFor({ timeout: 60_000 })
    const kept = await page.evaluate(() => {
      const keeps = (el) => el !== null && getComputedStyle(el).breakInside === 'avoid'
      const stats = [...document.querySelectorAll('[data-testid="pdf-stats"] h2')]
      const footer = document.querySelector('[data-testid="pdf-footer"]')
      const blocks = document.querySelectorAll('[data-testid="pdf-trades"] > *')
      return {
        // the statistics' heading shares its unbreakable box with the first row of tiles
        statsHeading: stats.length === 1 && keeps(stats[0].parentElement) && stats[0].nextElementSibling !== null,
        // the footer ends the last block of trades, which never breaks
        footerInLast: footer !== null && footer.parentElement === blocks[blocks.length - 1] && keeps(footer.parentElement),
      }
    })
    assert.deepEqual(kept, { statsHeading: true, footerInLast: true }, name)
    if (hasTool('pdftotext')) {
      const pdfPath = join(serve.home, `${name}.pdf`)
      await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true, timeout: 300_000 })
      const pages = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' })
        .split('\f')
        .filter((p) => p.trim())
      const lastLines = pages.map((p) => p.trim().split('\n').at(-1).trim())
      for (const [i, line] of lastLines.entries()) assert.notEqual(line, 'STATS', `${name}: page ${i + 1} ends with the heading`)
      const last = pages.at(-1)
      assert.match(last, TRADE_LINE, `${name}: the last page holds trades beside the footer`)
      assert.ok(last.includes('lorvane.studio'), `${name}: the footer prints on the last page`)
      assert.equal(pages.join('').match(new RegExp(TRADE_LINE, 'g')).length, count)
    }
    await page.getByTestId('pdf-close').click()
  }
  assert.deepEqual(errors, [])
})
