// The analysis tabs of a backtest: trade analysis cards, the correlation matrix, a Monte Carlo run
// that keeps the page answering and stops when the tab is left, in both themes.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, hasTool, importReports, openApp, setStored, settled } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

let home
let browser

async function importAndOpen(page, path, name) {
  await importReports(page, [path])
  await page.getByTestId('report-name').getByText(name, { exact: true }).click()
  await page.getByTestId('ov-net').waitFor()
}

async function bothThemes(page, name) {
  await page.screenshot({ path: join(shots, `${name}-dark.png`), fullPage: true })
  await page.getByTestId('theme-toggle').click()
  await page.screenshot({ path: join(shots, `${name}-light.png`), fullPage: true })
  await page.getByTestId('theme-toggle').click()
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-analysis-'))
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('trade analysis, correlation and Monte Carlo of a backtest', async () => {
  const trades = syntheticTrades(400)
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Analysis run.html')
  writeFileSync(path, syntheticReport(trades))
  const years = [...new Set(trades.map((t) => new Date(t.openMs).getUTCFullYear()))].sort((a, b) => b - a)

  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } })
  const serve = await startServe({}, { home, port: await freePort() })
  try {
    const { page, errors } = await openApp(context, serve)
    await importAndOpen(page, path, 'Analysis run')

    // trade analysis: the year table and six cards, one switched and one enlarged
    await page.locator('[data-tab="ta"]').click()
    await page.getByTestId('trade-analysis').waitFor()
    // the table and the charts come from the page's worker
    await page.getByTestId('ta-year-row').first().waitFor()
    const labels = await page.locator('[data-testid="ta-year-row"] td:first-child').allTextContents()
    assert.deepEqual(labels, ['All', ...years.map(String)])
    assert.equal(
      await page.locator('[data-testid="ta-year-row"]').first().locator('td').nth(3).textContent(),
      String(trades.length),
    )
    assert.equal(await page.getByTestId('ta-card').count(), 6)
    assert.equal(await settled(() => page.locator('[data-testid="ta-card"] canvas').count(), 5), 5)
    assert.equal(await page.getByTestId('ring-chart').count(), 1)
    await page.getByTestId('ta-kind').nth(5).selectOption('plByDuration')
    await page.locator('[data-testid="ta-card"]').nth(5).locator('canvas').waitFor()
    await page.getByTestId('ta-dir-long').click()
    const longCount = trades.filter((t) => t.type === 'buy').length
    const firstCount = () => page.locator('[data-testid="ta-year-row"]').first().locator('td').nth(3).textContent()
    assert.equal(await settled(firstCount, String(longCount)), String(longCount))
    await bothThemes(page, 'analysis-trade')
    await page.getByTestId('ta-expand').nth(0).click()
    const modal = page.getByTestId('ta-modal')
    await modal.locator('canvas').waitFor()
    await modal.getByTestId('ta-modal-kind').selectOption('profitLoss')
    await modal.getByTestId('ring-chart').waitFor()
    assert.equal(await page.locator('[data-testid="ta-card"]').nth(0).getByTestId('ring-chart').count(), 1)
    await page.screenshot({ path: join(shots, 'analysis-trade-modal.png') })
    await modal.getByTestId('ta-modal-close').click()
    await modal.waitFor({ state: 'detached' })

    // correlation: two symbols and two comments, a coloured matrix
    await page.locator('[data-tab="corr"]').click()
    await page.getByTestId('corr-matrix').waitFor()
    assert.equal(await page.getByTestId('corr-cell').count(), 4)
    const colours = await page
      .getByTestId('corr-cell')
      .evaluateAll((cells) => cells.map((c) => c.style.background).filter((b) => b !== ''))
    assert.equal(colours.length, 2)
    assert.match(await page.getByTestId('corr-summary').textContent(), /^Pearson · \d+ days$/)
    // the matrix comes from the page's worker, a script of the page's own
    const workers = page.workers().map((w) => new URL(w.url()))
    assert.ok(
      workers.some((url) => url.origin === new URL(page.url()).origin && url.pathname.endsWith('.js')),
      workers.join(' '),
    )
    await page.getByTestId('corr-metric-jaccard').click()
    await page.getByTestId('corr-summary').filter({ hasText: /^Jaccard · / }).waitFor()
    assert.match(await page.getByTestId('corr-summary').textContent(), /^Jaccard · /)
    await bothThemes(page, 'analysis-correlation')

    // Monte Carlo: a long run moves its bar while the page answers, and stops when the tab is left
    await page.locator('[data-tab="mc"]').click()
    assert.match(await page.getByTestId('mc-empty').textContent(), /400 historical trades/)
    await page.getByTestId('mc-sims-5000').click()
    await page.getByTestId('mc-future').fill('100000')
    await page.getByTestId('mc-run').click()
    await page.getByTestId('mc-progress').waitFor()
    const widthOf = () => page.getByTestId('mc-progress-fill').evaluate((e) => parseFloat(e.style.width))
    const first = await widthOf()
    await page.getByTestId('mc-sims-500').click()
    assert.equal(await page.getByTestId('mc-sims-500').getAttribute('class'), 'chip on')
    await page.waitForFunction(
      (w) => parseFloat(document.querySelector('[data-testid="mc-progress-fill"]')?.style.width ?? '0') > w,
      first,
    )
    assert.equal(await page.getByTestId('mc-run').isDisabled(), true)
    await page.locator('[data-tab="ta"]').click()
    await page.locator('[data-tab="mc"]').click()
    assert.equal(await page.getByTestId('mc-progress').count(), 0)
    assert.equal(await page.getByTestId('mc-run').isDisabled(), false)

    // a huge future-trades value is cut to 100,000; a short run shows its result
    await page.getByTestId('mc-sims-500').click()
    await page.getByTestId('mc-future').fill('250')
    await page.getByTestId('mc-run').click()
    await page.getByTestId('mc-tiles').waitFor({ timeout: 20000 })
    assert.equal(await page.getByTestId('mc-proj').textContent(), '250')
    assert.equal(await page.locator('.mc-main canvas').count(), 3)
    await bothThemes(page, 'analysis-montecarlo')
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('Export to PDF shows the document, prints only it, and repeats the trades header on every page', async () => {
  const trades = syntheticTrades(150)
  const dir = join(home, 'pdf')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Print run.html')
  writeFileSync(path, syntheticReport(trades))

  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } })
  const serve = await startServe({}, { home, port: await freePort() })
  try {
    const { page, errors } = await openApp(context, serve)
    await importAndOpen(page, path, 'Print run')

    await page.getByTestId('dash-export-pdf').click()
    const report = page.getByTestId('pdf-report')
    await report.waitFor()
    assert.equal(await page.getByTestId('pdf-title').textContent(), 'Print run')
    assert.equal((await page.getByTestId('pdf-trades-title').textContent()).trim(), 'Trades (150)')
    assert.equal(await page.locator('[data-testid="pdf-trade-row"]').count(), 150)
    assert.equal(await page.getByTestId('pdf-strategies').count(), 1)
    assert.equal(await page.getByTestId('pdf-symbols').count(), 1)
    await page.screenshot({ path: join(shots, 'analysis-pdf-screen.png') })

    await page.emulateMedia({ media: 'print' })
    assert.equal(await page.getByTestId('topnav').isVisible(), false)
    assert.equal(await page.getByTestId('pdf-print').isVisible(), false)
    assert.equal(await page.getByTestId('pdf-title').isVisible(), true)
    const pdfPath = join(dir, 'report.pdf')
    await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true })
    await page.emulateMedia({ media: 'screen' })

    if (!hasTool('pdftotext') || !hasTool('pdfinfo')) {
      console.log('# poppler-utils missing: the printed pages were not read')
    } else {
      const info = execFileSync('pdfinfo', [pdfPath], { encoding: 'utf8' })
      assert.match(info, /Page size:\s+59[45]\.\d+ x 841\.\d+ pts \(A4\)/)
      const pages = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' }).split('\f').filter((p) => p.trim())
      const withRows = pages.filter((p) => /2024-\d{2}-\d{2} \d{2}:\d{2}.*2024-\d{2}-\d{2} \d{2}:\d{2}/.test(p))
      assert.ok(withRows.length >= 2, `trade rows on ${withRows.length} pages`)
      for (const p of withRows) assert.match(p, /OPEN TIME.*CLOSE TIME/i)
      assert.ok(pages.every((p) => !p.includes('Print / PDF')))
    }

    await page.getByTestId('pdf-close').click()
    await report.waitFor({ state: 'detached' })
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

// The top left pixel of the first page, rendered at a low resolution: [r, g, b].
function cornerColour(pdfPath) {
  const ppm = execFileSync('pdftoppm', ['-r', '24', '-f', '1', '-l', '1', pdfPath])
  const header = ppm.toString('latin1', 0, 40).match(/^P6\s+\d+\s+\d+\s+\d+\s/)
  const at = header[0].length
  return [ppm[at], ppm[at + 1], ppm[at + 2]]
}

// A4 less the 10 mm margins, in CSS pixels: the width the print layout gives the report.
const PRINT_WIDTH = Math.floor((190 / 25.4) * 96)

test('the printed report is light in both themes, its tiles stay on the page and its charts are drawn at twice the density, in English and Russian at 1024x768', async () => {
  const dir = join(home, 'paper')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Paper run.html')
  writeFileSync(path, syntheticReport(syntheticTrades(60)))
  const serve = await startServe({}, { home, port: await freePort() })
  try {
    for (const lang of ['en', 'ru']) {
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
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme)
        await page.getByTestId('dash-export-pdf').click()
        await page.getByTestId('pdf-report').waitFor()
        await page.locator('[data-testid="pdf-report"] canvas').first().waitFor()
        await page.screenshot({ path: join(shots, `analysis-pdf-1024-${lang}-${theme}.png`) })

        const densities = await page
          .locator('[data-testid="pdf-report"] canvas')
          .evaluateAll((all) => all.map((c) => c.width / c.getBoundingClientRect().width))
        assert.equal(densities.length, 7)
        for (const d of densities) assert.ok(Math.abs(d - 2) < 0.05, `${lang} ${theme}: a chart at ${d} canvas pixels a page pixel`)

        // laid out for print at the page's printable width, every tile lies inside it
        await page.emulateMedia({ media: 'print' })
        await page.setViewportSize({ width: PRINT_WIDTH, height: 768 })
        const tiles = await page.locator('.pdf-tile').evaluateAll((all) => all.map((e) => e.getBoundingClientRect().right))
        assert.equal(tiles.length, 31)
        for (const right of tiles) assert.ok(right <= PRINT_WIDTH + 0.5, `${lang} ${theme}: a tile ends at ${right} of ${PRINT_WIDTH}`)
        const pdfPath = join(dir, `paper-${lang}-${theme}.pdf`)
        await page.pdf({ path: pdfPath, preferCSSPageSize: true, printBackground: true })
        await page.setViewportSize({ width: 1024, height: 768 })
        await page.emulateMedia({ media: 'screen' })
        if (hasTool('pdftoppm')) {
          const [r, g, b] = cornerColour(pdfPath)
          assert.ok(r > 245 && g > 245 && b > 245, `${lang} ${theme}: the page's corner is rgb(${r}, ${g}, ${b})`)
        } else {
          console.log('# poppler-utils missing: the printed corner was not read')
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
