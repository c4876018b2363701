// The printed report of a short backtest at 1024x768 and 1440x900, in English and Russian, in the
// dark and the light theme: the statistics print whole on one page where they fit on one, and the
// report writes every date in the page's own form, as the trades table shows its times: the run's
// dates in the head, the time it was made and the trades' times.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { hasTool, openBacktest, setStored, startWithReports } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const TRADES = 60
const RUNS = [
  { size: { width: 1024, height: 768 }, theme: 'dark' },
  { size: { width: 1440, height: 900 }, theme: 'light' },
]
// The statistics' heading and a label of each of its four rows of tiles that no other section prints.
const STATS = {
  en: { heading: 'STATS', rows: ['# OF LOSSES', 'LARGEST LOSS', 'PAYOUT RATIO', 'FINAL BALANCE'] },
  ru: {
    heading: 'СТАТИСТИКА',
    rows: ['ЧИСЛО УБЫТОЧНЫХ', 'НАИБОЛЬШИЙ УБЫТОК', 'PAYOUT RATIO', 'ИТОГОВЫЙ БАЛАНС'],
  },
}
const MINUTE = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/
// a printed trade: its opening and its closing time on one line
const TRADE_LINE = /(\d{4}-\d{2}-\d{2} \d{2}:\d{2}) .*?(\d{4}-\d{2}-\d{2} \d{2}:\d{2})/
// dates written day first, with dots or slashes, or year first with dots
const OTHER_DATES = /\b\d{1,2}[./]\d{1,2}[./]\d{2,4}\b|\b\d{4}\.\d{2}\.\d{2}\b/g

let start
let serve
let page
let errors

before(async () => {
  mkdirSync(shots, { recursive: true })
  start = await startWithReports({
    viewport: RUNS[0].size,
    reports: { 'Short run': syntheticReport(syntheticTrades(TRADES)) },
  })
  ;({ serve, page, errors } = start)
})

after(async () => {
  await start?.stop()
})

// The printed pages' texts, in their order.
function printedPages(pdfPath) {
  return execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' })
    .split('\f')
    .filter((p) => p.trim())
}

async function setTheme(theme) {
  const now = await page.evaluate(() => document.documentElement.dataset.theme)
  if (now !== theme) await page.getByTestId('theme-toggle').click()
  await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' })
}

// Opens the printable report of the short run, prints it to a file and gives the file's path.
async function printReport(name) {
  await page.getByTestId('dash-export-pdf').click()
  await page.locator('[data-testid="pdf-print"]:not([disabled])').waitFor({ timeout: 60_000 })
  const pdfPath = join(serve.home, `${name}.pdf`)
  await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true })
  return pdfPath
}

async function closeReport() {
  await page.getByTestId('pdf-close').click()
  await page.getByTestId('pdf-report').waitFor({ state: 'detached' })
}

const readable = { skip: !hasTool('pdftotext') && 'poppler-utils missing: the printed pages cannot be read' }

test("the statistics print whole on one page and every printed date is in the page's own form", readable, async () => {
  for (const lang of ['en', 'ru'])
    for (const { size, theme } of RUNS) {
      const where = `${size.width}, ${lang}, ${theme}`
      const name = `print-pages-${size.width}-${lang}-${theme}`
      await page.setViewportSize(size)
      await setStored(page, { 'lrv.lang': lang })
      await setTheme(theme)
      await openBacktest(page, 'Short run')
      await page.locator('[data-tab="trades"]').click()
      await page.getByTestId('tl-row').first().waitFor()
      const shownTimes = await page
        .locator('[data-testid="tl-row"] [data-col="openTime"], [data-testid="tl-row"] [data-col="closeTime"]')
        .allTextContents()
      assert.ok(shownTimes.length >= 2, `${where}: the trades table shows times`)

      const pdfPath = await printReport(name)
      const stamp = (await page.getByTestId('pdf-generated').textContent()).trim()
      await closeReport()
      const pages = printedPages(pdfPath)
      execFileSync('pdftoppm', ['-png', '-r', '50', pdfPath, join(shots, name)])

      // the heading and every row of tiles on one page (a spaced-out heading may read "STAT S")
      const { heading, rows } = STATS[lang]
      const on = (text) => pages.flatMap((p, i) => (p.split('\n').some((l) => l.includes(text)) ? [i + 1] : []))
      const headed = pages.flatMap((p, i) => (p.split('\n').some((l) => l.replace(/\s/g, '') === heading) ? [i + 1] : []))
      assert.equal(headed.length, 1, `${where}: the heading ${heading} prints on pages ${headed}`)
      for (const label of rows) assert.deepEqual(on(label), headed, `${where}: "${label}" prints apart from its heading`)

      // one date form: the run's dates in the head, the time of printing and the trades' times
      assert.match(stamp, MINUTE, `${where}: the report's time "${stamp}"`)
      assert.ok(pages[0].includes(stamp), `${where}: the first page shows the report's time ${stamp}`)
      assert.ok(pages[0].includes('2024-01-01 – 2024-12-31'), `${where}: the run's dates in the head`)
      const printedTimes = new Set(pages.flatMap((p) => p.split('\n').flatMap((l) => l.match(TRADE_LINE)?.slice(1) ?? [])))
      const tradeLines = pages.join('\n').split('\n').filter((l) => TRADE_LINE.test(l))
      assert.equal(tradeLines.length, TRADES, `${where}: every trade prints`)
      for (const time of shownTimes) {
        assert.ok(printedTimes.has(time.trim()), `${where}: the table's time ${time} is not printed as shown`)
      }
      assert.deepEqual(pages.join('\n').match(OTHER_DATES), null, `${where}: dates in another form`)
    }
  assert.deepEqual(errors, [])
})
