// The printed report at 1024x768 in English and Russian, both themes: every trades header fits its
// column, the charts are drawn at the printed page's width, the statistics print whole on one
// page, and the trades come one block a page under their own header.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, hasTool, importReports, openApp, setStored } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
// A4 less the 10 mm margins, in CSS pixels
const PRINT_WIDTH = (190 / 25.4) * 96
const TRADES = 400
// a printed trade: its opening and its closing time on one line
const TRADE_LINE = /\d{4}-\d{2}-\d{2} \d{2}:\d{2}.*\d{4}-\d{2}-\d{2} \d{2}:\d{2}/

let home
let browser

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-print-'))
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  if (home) rmSync(home, { recursive: true, force: true })
})

// Each header cell's text against its own box and its neighbours: [text, overflow px, overlap px].
function headerFit(page) {
  return page.getByTestId('pdf-trades-head').first().evaluate((row) => {
    const cells = [...row.children]
    return cells.map((cell, i) => {
      const box = cell.getBoundingClientRect()
      const range = document.createRange()
      range.selectNodeContents(cell)
      const rects = [...range.getClientRects()]
      const out = Math.max(0, ...rects.map((r) => Math.max(box.left - r.left, r.right - box.right)))
      const next = cells[i + 1]?.getBoundingClientRect()
      const overlap = next ? Math.max(0, box.right - next.left) : 0
      return [cell.textContent.trim(), out, overlap]
    })
  })
}

// Records, while the page is laid out for print, each chart's drawn width beside its box's width.
function watchPrintedCharts(page) {
  return page.evaluate(() => {
    window.__printed = []
    const media = matchMedia('print')
    const seen = (e) => {
      if (!e.matches) return
      media.removeEventListener('change', seen)
      for (const c of document.querySelectorAll('[data-testid="pdf-report"] canvas')) {
        const box = c.closest('figure') ?? c.closest('section')
        window.__printed.push([c.width / 2, box.clientWidth])
      }
    }
    media.addEventListener('change', seen)
  })
}

function pdfPages(pdfPath) {
  return execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' })
    .split('\f')
    .filter((p) => p.trim())
}

test('the printed report fits its headers, fills the page width and its pages, in English and Russian at 1024x768', async () => {
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Paper run.html')
  writeFileSync(path, syntheticReport(syntheticTrades(TRADES)))
  const serve = await startServe({}, { home, port: await freePort() })
  try {
    for (const [lang, statsTitle, lastStat, direction] of [
      ['en', 'STATS', 'FINAL BALANCE', 'DIRECTION'],
      ['ru', 'СТАТИСТИКА', 'ИТОГОВЫЙ БАЛАНС', 'НАПРАВЛЕНИЕ'],
    ]) {
      const context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
      const { page, errors } = await openApp(context, serve)
      await setStored(page, { 'lrv.lang': lang })
      if (lang === 'en') await importReports(page, [path])
      else await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
      await page.getByTestId('report-name').getByText('Paper run', { exact: true }).click()
      await page.getByTestId('ov-net').waitFor()
      for (const theme of ['dark', 'light']) {
        if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) {
          await page.getByTestId('theme-toggle').click()
        }
        await page.getByTestId('dash-export-pdf').click()
        await page.getByTestId('pdf-report').waitFor()
        await page.locator('[data-testid="pdf-report"] canvas').first().waitFor()
        // the list of trades is built in slices: the print button answers once it stands
        await page.locator('[data-testid="pdf-print"]:not([disabled])').waitFor()
        assert.equal(await page.getByTestId('pdf-trade-row').count(), TRADES)
        await page.getByTestId('pdf-trades-head').first().scrollIntoViewIfNeeded()
        await page.screenshot({ path: join(shots, `print-trades-1024-${lang}-${theme}.png`) })

        const fit = await headerFit(page)
        assert.equal(fit.length, 10)
        assert.equal(fit[1][0], direction.charAt(0) + direction.slice(1).toLowerCase())
        for (const [text, out, overlap] of fit) {
          assert.ok(out <= 0.5 && overlap <= 0.5, `${lang}: "${text}" runs ${out} px out of its column, ${overlap} px into the next`)
        }

        await watchPrintedCharts(page)
        const pdfPath = join(dir, `print-${lang}-${theme}.pdf`)
        await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true })
        const printed = await page.evaluate(() => window.__printed)
        assert.equal(printed.length, 7)
        for (const [drawn, box] of printed) assert.ok(Math.abs(drawn - box) <= 1, `${lang}: a chart drawn ${drawn} px wide in a ${box} px box`)
        assert.ok(Math.abs(printed[0][0] - PRINT_WIDTH) <= 1, `${lang}: the balance curve is ${printed[0][0]} px of ${PRINT_WIDTH}`)
        // back on screen, at the document's width
        await page.waitForFunction(() => {
          const c = document.querySelector('[data-testid="pdf-report"] canvas')
          return Math.abs(c.width / 2 - c.closest('section').clientWidth) <= 1
        })

        if (!hasTool('pdftotext')) {
          console.log('# poppler-utils missing: the printed pages were not read')
        } else {
          const pages = pdfPages(pdfPath)
          // the statistics print whole, their heading and last row on one page
          const statsPages = pages.flatMap((p, i) => (p.includes(statsTitle) && p.includes(lastStat) ? [i] : []))
          assert.equal(statsPages.length, 1, `${lang}: the statistics are split over pages`)
          const withRows = pages.filter((p) => TRADE_LINE.test(p))
          const rows = withRows.map((p) => p.match(new RegExp(TRADE_LINE, 'g')).length)
          assert.deepEqual(rows, [60, 60, 60, 60, 60, 60, 40])
          for (const p of withRows) assert.equal(p.split(direction).length - 1, 1, `${lang}: one header a page`)
        }
        if (hasTool('pdftoppm')) {
          const png = join(shots, `print-paper-${lang}-${theme}`)
          execFileSync('pdftoppm', ['-png', '-r', '72', '-f', '1', '-l', '3', pdfPath, png])
        }

        await page.getByTestId('pdf-close').click()
        await page.getByTestId('pdf-report').waitFor({ state: 'detached' })
      }
      assert.deepEqual(errors, [])
      await context.close()
    }
  } finally {
    await serve.stop()
  }
})
