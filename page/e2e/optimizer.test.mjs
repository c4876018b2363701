// The optimizer page end to end: backtests and a split backtest as components, a long search with
// its progress bar and best-so-far card, Stop, sorting, saving as a portfolio and as a backtest, the
// component limits, equity objectives from M1 history after a chart reconstruction and from the tick
// cache, and missing equity.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { exportedM1Files, writeM1Cache, writeTickCache } from './equityMarket.mjs'
import { launchBrowser, startServe } from './harness.mjs'
import { createHomes, importReports, openApp, sqlSelect, themeShots } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

// Day k always holds the same trade, so every backtest made of these agrees on the prices.
const all = syntheticTrades(80)
const even = all.filter((_, k) => k % 2 === 0)
const odd = all.filter((_, k) => k % 2 === 1)
const backtests = [
  ['Euro A', even],
  ['Euro B', even.slice(10)],
  ['Pound C', odd],
  ['Split D', all],
]

const VIEWPORT = { width: 1360, height: 1000 }

let browser
const { newHome, removeAll } = createHomes('lrv-e2e-optimizer-')

before(async () => {
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  removeAll()
})


const section = (page, key) => page.getByTestId('topnav').locator(`[data-section="${key}"]`).click()

// Writes each backtest's report into the home and imports them all.
async function importBacktests(page, home, list) {
  const paths = list.map(([name, trades]) => {
    const path = join(home, `${name}.html`)
    writeFileSync(path, syntheticReport(trades, { expert: name }))
    return path
  })
  await importReports(page, paths)
}

async function text(scope, testid) {
  return (await scope.getByTestId(testid).textContent()).trim()
}

async function openOptimizer(page) {
  await section(page, 'optimizer')
  await page.getByTestId('optimizer-page').waitFor()
  await page.getByTestId('opt-report').first().waitFor()
}

async function pick(page, names) {
  for (const name of names) {
    await page.getByTestId('opt-report').filter({ has: page.getByTestId('opt-report-name').getByText(name, { exact: true }) }).getByTestId('opt-report-check').check()
  }
}

async function runToEnd(page) {
  await page.getByTestId('opt-run').click()
  await page.waitForFunction(() => {
    const run = document.querySelector('[data-testid="opt-run"]')
    return run && run.textContent.trim() === 'Run optimizer' && !document.querySelector('[data-testid="opt-stop"]')
  })
}

const cells = (page, col) => page.locator(`[data-testid="opt-variant"] td[data-col="${col}"]`).allTextContents()
const money = (s) => Number(s.trim().replace(/[$,]/g, ''))

test('backtests and a split backtest run with progress, stop with the variants found, sort, and save as a portfolio and as a backtest', async () => {
  const home = newHome()
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openApp(browser, serve, { viewport: VIEWPORT })
    await page.evaluate(() => localStorage.setItem('lrv.opt.topN', 'all'))
    await importBacktests(page, home, backtests)
    await openOptimizer(page)

    await pick(page, ['Euro A', 'Euro B', 'Pound C', 'Split D'])
    assert.equal(await text(page, 'opt-count'), '4 components')
    assert.equal(await text(page, 'opt-picked'), '4 / 4')
    assert.ok(await page.getByTestId('opt-select-all').isDisabled())
    await page.getByTestId('opt-deep-split').check()
    assert.equal(await text(page, 'opt-count'), '4 backtest(s) · components are detected at run')

    // weights 0–2 with a budget far beyond what the test waits for: the bar moves until Stop
    await page.getByTestId('opt-w-grid').check()
    await page.getByTestId('opt-iterations').fill('200000000')
    await page.getByTestId('opt-run').click()
    await page.getByTestId('opt-run').filter({ hasText: 'Optimizing…' }).waitFor()
    // the run's button hands the keyboard to Stop
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'opt-stop')
    await page.getByTestId('opt-live-best').waitFor()
    const first = await text(page, 'opt-progress-text')
    await page.waitForFunction((was) => {
      const el = document.querySelector('[data-testid="opt-progress-text"]')
      return el && el.textContent.trim() !== was
    }, first)
    assert.match(await text(page, 'opt-progress-text'), /^[\d,]+ \/ 200,000,000$/)
    assert.match(await page.getByTestId('opt-progress-fill').getAttribute('style'), /width: [\d.e-]+%/)
    assert.equal((await page.getByTestId('opt-live-figure').first().locator('span').first().textContent()).trim(), 'Net profit')
    await themeShots(page, join(shots, 'optimizer-running'), { fullPage: true })
    await page.getByTestId('opt-stop').click()
    await page.getByTestId('opt-variants').waitFor()
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'opt-run')
    assert.equal(await page.getByTestId('opt-progress').count(), 0)
    assert.equal(await page.getByTestId('opt-error').count(), 0)

    const count = await page.getByTestId('opt-variant').count()
    assert.ok(count > 1)
    assert.equal(await text(page, 'opt-variants-title'), `Variants (${count}) — best to worst`)
    assert.equal(await page.getByTestId('opt-weight-row').count(), 5)
    assert.deepEqual(await page.getByTestId('opt-weight-label').allTextContents(), ['Euro A', 'Euro B', 'Pound C', 'Split D · alpha', 'Split D · beta'])

    // sorting by net profit, descending then ascending; "#" brings back the result order
    await page.locator('[data-testid="opt-col"][data-col="net"]').click()
    assert.match(await page.locator('[data-testid="opt-col"][data-col="net"]').textContent(), /▼$/)
    const down = (await cells(page, 'net')).map(money)
    assert.deepEqual(down, [...down].sort((a, b) => b - a))
    await page.locator('[data-testid="opt-col"][data-col="net"]').click()
    const up = (await cells(page, 'net')).map(money)
    assert.deepEqual(up, [...up].sort((a, b) => a - b))
    await page.locator('[data-testid="opt-col"][data-col="rank"]').click()
    assert.deepEqual((await cells(page, 'rank')).map(Number), Array.from({ length: count }, (_, i) => i + 1))

    await page.locator('[data-testid="opt-variant"][data-rank="2"]').click()
    assert.equal(await text(page, 'opt-result-title'), 'Variant 2')
    await themeShots(page, join(shots, 'optimizer-variants'), { fullPage: true })

    // saved as a portfolio, which opens
    await page.getByTestId('opt-name').fill('Opt blend')
    await page.getByTestId('opt-save').filter({ hasText: 'Save as portfolio' }).click()
    await page.getByTestId('pf-title').filter({ hasText: 'Opt blend' }).waitFor()
    const [pf] = await sqlSelect(page, 'SELECT id, description FROM portfolios WHERE name = $1', ['Opt blend'])
    assert.equal(pf.description, 'Generated by optimizer · Max Return / DD')
    const items = await sqlSelect(page, 'SELECT multiplier, filter_kind, filter_value FROM portfolio_items WHERE portfolio_id = $1 ORDER BY sort_order', [pf.id])
    assert.ok(items.length >= 1)
    assert.ok(items.every((i) => i.multiplier > 0))

    // one backtest split by comment, saved as a backtest, which opens and is listed
    await openOptimizer(page)
    await page.getByTestId('opt-mode-single').check()
    const split = (await sqlSelect(page, "SELECT id FROM reports WHERE expert = 'Split D'"))[0].id
    await page.getByTestId('opt-single').selectOption(String(split))
    await page.waitForFunction(() => document.querySelector('[data-testid="opt-count"]')?.textContent.trim() === '2 components')
    await runToEnd(page)
    await page.getByTestId('opt-result').waitFor()
    assert.deepEqual(await page.getByTestId('opt-weight-label').allTextContents(), ['alpha', 'beta'])
    await page.setViewportSize({ width: 1024, height: 900 })
    await themeShots(page, join(shots, 'optimizer-single-narrow'), { fullPage: true })
    await page.getByTestId('opt-name').fill('Opt split')
    await page.getByTestId('opt-save').filter({ hasText: 'Save as backtest' }).click()
    await page.getByTestId('dash-title').filter({ hasText: 'Opt split' }).waitFor()
    const [saved] = await sqlSelect(page, "SELECT id, source FROM reports WHERE name = 'Opt split'")
    assert.equal(saved.source, 'optimizer')
    const deals = await sqlSelect(page, 'SELECT deal_id FROM deals WHERE report_id = $1 ORDER BY deal_id', [saved.id])
    assert.equal(deals.length % 2, 0)
    assert.deepEqual(deals.map((d) => d.deal_id), Array.from({ length: deals.length }, (_, i) => i + 1))
    await section(page, 'backtests')
    await page.getByTestId('report-name').getByText('Opt split', { exact: true }).waitFor()
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('too few and too many components and missing equity give their errors', async () => {
  const home = newHome()
  const many = syntheticTrades(62).map((t, k) => ({ ...t, comment: `s${String(k % 31).padStart(2, '0')}` }))
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openApp(browser, serve, { viewport: VIEWPORT })
    await importBacktests(page, home, [...backtests, ['Many', many]])
    await openOptimizer(page)

    await pick(page, ['Euro A'])
    assert.ok(await page.getByTestId('opt-run').isDisabled())
    await page.getByTestId('opt-deep-split').check()
    await page.getByTestId('opt-run').click()
    assert.equal(await text(page, 'opt-error'), 'Need at least 2 components')

    await page.getByTestId('opt-mode-single').check()
    const manyId = (await sqlSelect(page, "SELECT id FROM reports WHERE expert = 'Many'"))[0].id
    await page.getByTestId('opt-single').selectOption(String(manyId))
    await page.waitForFunction(() => document.querySelector('[data-testid="opt-count"]')?.textContent.trim() === '31 components')
    await page.getByTestId('opt-run').click()
    await page.getByTestId('opt-error').filter({ hasText: 'Too many components (max 30)' }).waitFor()

    // an equity objective without M1 history names the symbols that lack it
    await page.getByTestId('opt-mode-multi').check()
    await page.getByTestId('opt-deep-split').uncheck()
    await pick(page, ['Pound C', 'Split D'])
    await page.getByTestId('opt-objective').selectOption('maxRetEqDd')
    assert.equal(await text(page, 'opt-quote-source'), 'From backtest')
    await runToEnd(page)
    assert.equal(await text(page, 'opt-error'), 'Equity objectives need M1 cache for: EURUSD, GBPUSD. Run reconstruction on the Equity tab first.')
    assert.equal(await text(page, 'opt-eq-hint'), 'M1 cache missing for: EURUSD, GBPUSD — run reconstruction on any member\'s Equity tab first.')

    // the cache without a folder names the missing folder
    await page.getByTestId('opt-quote-open').click()
    await page.getByTestId('opt-src-duka').click()
    await page.getByTestId('opt-quote-done').click()
    await runToEnd(page)
    assert.equal(await text(page, 'opt-error'), 'Equity objectives need M1 cache for: Dukascopy cache folder is not set. Run reconstruction on the Equity tab first.')
    await themeShots(page, join(shots, 'optimizer-errors'), { fullPage: true })
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('equity objectives use the terminal\'s M1 history files, the tick cache and the M1 bars built from it', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  writeM1Cache(cache, all)
  writeTickCache(cache, all)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openApp(browser, serve, { viewport: VIEWPORT })
    await page.evaluate((dir) => {
      localStorage.setItem('lrv.duka.dir', dir)
      // the synthetic reports print the cache's UTC times
      localStorage.setItem('lrv.duka.gmt', '0')
      localStorage.setItem('lrv.duka.dst', 'off')
      localStorage.setItem('lrv.opt.topN', 'all')
    }, cache)
    await importBacktests(page, home, backtests)

    // the M1 history files of both symbols in the common folder, as a terminal's export leaves them
    const lrv = join(home, 'appdata', 'MetaQuotes', 'Terminal', 'Common', 'Files', 'LRV')
    mkdirSync(lrv, { recursive: true })
    for (const [symbol, body] of exportedM1Files(all)) writeFileSync(join(lrv, `lrv_m1_${symbol}.csv`), body)

    await openOptimizer(page)
    await pick(page, ['Euro A', 'Euro B', 'Pound C'])
    await page.getByTestId('opt-objective').selectOption('maxRetEqDd')
    await runToEnd(page)
    assert.equal(await page.getByTestId('opt-error').count(), 0)
    assert.equal(await page.getByTestId('opt-eq-hint').count(), 0)
    await page.locator('[data-testid="opt-figure"][data-key="eqDd"]').waitFor()
    await page.locator('[data-testid="opt-figure"][data-key="retEqDd"]').waitFor()
    assert.match(await page.locator('[data-testid="opt-figure"][data-key="eqDd"] [data-testid="opt-figure-value"]').textContent(), /^\$[\d,]+ · \d+\.\d\d%$/)
    assert.ok((await cells(page, 'eqDd')).every((c) => /^\$[\d,]+$/.test(c.trim())))

    // the tick cache, with the symbols mapped in the dialog
    await page.getByTestId('opt-quote-open').click()
    await page.getByTestId('opt-src-duka').click()
    await page.getByTestId('opt-kind-ticks').click()
    assert.deepEqual(await page.getByTestId('opt-map-symbol').allTextContents(), ['EURUSD', 'GBPUSD'])
    assert.deepEqual(await page.getByTestId('opt-map-feed').evaluateAll((list) => list.map((s) => s.value)), ['EURUSD', 'GBPUSD'])
    await page.screenshot({ path: join(shots, 'optimizer-quote-dialog-dark.png') })
    await page.getByTestId('opt-quote-done').click()
    assert.equal(await text(page, 'opt-quote-source'), 'Dukascopy · Ticks')
    await page.getByTestId('opt-objective').selectOption('minEqDd')
    await runToEnd(page)
    assert.equal(await page.getByTestId('opt-error').count(), 0)
    await page.locator('[data-testid="opt-figure"][data-key="eqDd"]').waitFor()
    await themeShots(page, join(shots, 'optimizer-equity'), { fullPage: true })

    // the M1 bars built from the cache, which are the program's own files
    await page.getByTestId('opt-quote-open').click()
    await page.getByTestId('opt-kind-m1').click()
    await page.getByTestId('opt-quote-done').click()
    assert.equal(await text(page, 'opt-quote-source'), 'Dukascopy · M1')
    await runToEnd(page)
    assert.equal(await page.getByTestId('opt-error').count(), 0)
    await page.locator('[data-testid="opt-figure"][data-key="eqDd"]').waitFor()
    assert.ok(existsSync(join(home, 'config', 'com.lorvane.studio', 'M1', 'lrv_m1_EURUSD.csv')))
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('a run that ends brings its result into view, at 1024×768 and 1440×900, in English and Russian, both themes', async () => {
  const home = newHome()
  const serve = await startServe({}, { home })
  // each size in each language, and each in one theme, both themes in every shot
  const cases = [
    [{ width: 1024, height: 768 }, 'en', 'dark'],
    [{ width: 1024, height: 768 }, 'ru', 'light'],
    [{ width: 1440, height: 900 }, 'en', 'light'],
    [{ width: 1440, height: 900 }, 'ru', 'dark'],
  ]
  try {
    const { page, errors } = await openApp(browser, serve, { viewport: cases[0][0] })
    await importBacktests(page, home, backtests)
    for (const [size, lang, theme] of cases) {
      const where = `${size.width}, ${lang}, ${theme}`
      await page.setViewportSize(size)
      await page.evaluate((s) => Object.entries(s).forEach(([k, v]) => localStorage.setItem(k, v)), { 'lrv.lang': lang, 'lrv.theme': theme })
      await page.reload()
      await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' })
      await openOptimizer(page)
      await pick(page, ['Euro A', 'Pound C'])
      const result = page.getByTestId('opt-result')
      await page.getByTestId('opt-run').click()
      await result.waitFor()
      // whole in the window once the scroll has come to rest
      await page
        .waitForFunction(() => {
          const box = document.querySelector('[data-testid="opt-result"]').getBoundingClientRect()
          return box.top >= 0 && box.bottom <= window.innerHeight + 1
        }, null, { timeout: 5000 })
        .catch(() => undefined)
      const box = await result.evaluate((e) => {
        const r = e.getBoundingClientRect()
        return { top: r.top, bottom: r.bottom, view: window.innerHeight }
      })
      assert.ok(box.top >= 0 && box.bottom <= box.view + 1, `${where}: the result stands at ${box.top}–${box.bottom} in a window ${box.view} px high`)
      await themeShots(page, join(shots, `optimizer-result-${size.width}-${lang}`))
    }
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})
