// The equity tab of a backtest: reconstruction through the fake terminal's M1 export, from the
// Dukascopy cache by ticks and by M1, the quality of a cache covering part of a trade, cancel in the
// export and while computing, what is stored and shown again, outside text in the tooltip and dialog,
// and the tab in both themes.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { exportedM1Files, fakeTerminalBars, openInWinter, writeEmptySlots, writeM1Cache, writeTickCache } from './equityMarket.mjs'
import { processAlive, registerFakeTerminal } from './fakeTerminal.mjs'
import { launchBrowser, startServe } from './harness.mjs'
import { createHomes, importReports, ipcCall, openApp, useUtcCache } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'
import { makeWinePrefixes, WINE_USER } from './winePrefixes.mjs'
import { until } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const FIGURE = /^\$\d+\.\d\d$/

let browser
const { newHome, removeAll } = createHomes('lrv-e2e-equity-')

before(async () => {
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  removeAll()
})


function reportFile(home, name, trades) {
  const path = join(home, `${name}.html`)
  writeFileSync(path, syntheticReport(trades))
  return path
}

const openPage = (serve) => openApp(browser, serve, { viewport: { width: 1400, height: 1300 } })
const importReport = (page, path) => importReports(page, [path])

async function openEquity(page, name) {
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await page.getByTestId('report-name').getByText(name, { exact: true }).click()
  await page.getByTestId('ov-net').waitFor()
  await page.locator('[data-tab="equity"]').click()
  await page.getByTestId('equity-chart').waitFor()
}

async function reopenEquity(page, name) {
  await page.getByTestId('dash-back').click()
  await openEquity(page, name)
}

function chip(page, group, value) {
  return page.locator(`[data-testid="eq-chip"][data-group="${group}"][data-value="${value}"]`)
}

async function text(page, testid) {
  return (await page.getByTestId(testid).textContent()).trim()
}

// Waits until the figure reads something other than `before`.
async function changed(page, testid, before) {
  await page.waitForFunction(([id, was]) => {
    const el = document.querySelector(`[data-testid="${id}"]`)
    return el && el.textContent.trim() !== was
  }, [testid, before])
  return text(page, testid)
}

async function storedRecon(page, name) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  const rows = await ipcCall(page, 'plugin:sql|select', { db, query: 'SELECT equity_recon FROM reports WHERE name = $1', values: [name] })
  return rows[0]?.equity_recon ?? null
}

async function hoverChart(page) {
  const box = await page.getByTestId('eq-panel-equity').boundingBox()
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.4)
  await page.getByTestId('eq-tooltip').waitFor()
  return page.getByTestId('eq-tooltip')
}

async function chooseSource(page, source, kind) {
  await page.getByTestId('eq-source-open').click()
  const dialog = page.getByTestId('eq-source-dialog')
  await dialog.waitFor()
  await dialog.getByTestId(`eq-src-${source}`).click()
  if (kind) await dialog.getByTestId(`eq-kind-${kind}`).click()
  if (source === 'mt5') {
    // the account search reads in the page's language, as the history import's does
    await dialog.getByTestId('eq-account').getByTestId('tree-picker-button').click()
    assert.equal(await page.getByTestId('tree-picker-drop').locator('input').getAttribute('placeholder'), 'Search account…')
    await dialog.getByTestId('eq-account').getByTestId('tree-picker-button').click()
  }
  await dialog.getByTestId('eq-source-run').click()
  await dialog.waitFor({ state: 'detached' })
}

function killRuns(install) {
  for (const pid of install.runs()) if (processAlive(pid)) process.kill(pid, 'SIGKILL')
}

test('Reconstruct (M1) exports history through the terminal; the default reconstruction is kept, L and a filter are shown only', async () => {
  const home = newHome()
  const trades = syntheticTrades(12)
  const barsFile = join(home, 'bars.txt')
  writeFileSync(barsFile, fakeTerminalBars(trades))
  const install = registerFakeTerminal({
    appdata: join(home, 'appdata'),
    installDir: join(home, 'terminals', 'Harbor MT5'),
    id: 'A1B2C3D4E5F60718293A4B5C6D7E8F90',
    experts: ['Harbor\\Breakout'],
    accounts: [{ login: '5001', server: 'Harbor-Demo' }],
    settings: { m1_bars: barsFile },
  })
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await importReport(page, reportFile(home, 'Harbor run', trades))
    await openEquity(page, 'Harbor run')
    assert.equal(await text(page, 'eq-source'), 'MetaTrader')
    assert.match(await (await hoverChart(page)).textContent(), /Equity: after M1 reconstruction/)

    await page.getByTestId('eq-reconstruct').click()
    await page.getByTestId('eq-status').filter({ hasText: 'Exporting M1 history (terminal is starting)…' }).waitFor()
    await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
    const dd = await text(page, 'eq-dd')
    assert.match(dd, FIGURE)
    assert.match(await text(page, 'eq-dd-pct'), /^\d+\.\d\d%$/)
    assert.match(await text(page, 'eq-quality'), /^\d+\.\d%$/)
    assert.match(await page.getByTestId('eq-mq').getAttribute('title'), /^Modeling quality: [\d,]+ of [\d,]+ expected M1 bars covered position minutes$/)
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.equal(install.runs().length, 1)
    assert.match(install.runConfig(install.runs()[0]), /Script=LRV\\LrvExportHistory/)
    const request = readFileSync(join(install.commonDir, 'LRV', 'lrv_m1_req.txt'), 'utf8')
    // symbols;from;to;run: the run's name, which the script's done file gives back
    assert.match(request, /^EURUSD,GBPUSD;\d+;\d+;\d+$/)
    assert.match(await (await hoverChart(page)).textContent(), /Equity: -?\d+\.\d\d/)
    const stored = JSON.parse(await storedRecon(page, 'Harbor run'))
    assert.equal(`$${stored.max_eq_dd.toFixed(2)}`, dd)

    await chip(page, 'drawdown', 'usd').click()
    await chip(page, 'volume', 'on').click()
    await chip(page, 'stagnation', 'max').click()
    await page.getByTestId('eq-panel-volume').waitFor()
    await hoverChart(page)
    await page.getByTestId('dash-equity').screenshot({ path: join(shots, 'equity-dark.png') })
    await page.getByTestId('theme-toggle').click()
    await page.waitForFunction(() => document.documentElement.dataset.theme !== 'dark')
    await hoverChart(page)
    await page.getByTestId('dash-equity').screenshot({ path: join(shots, 'equity-light.png') })

    // Long only: recomputed from the M1 files and shown, but not stored.
    await chip(page, 'direction', 'long').click()
    const longDd = await changed(page, 'eq-dd', dd)
    assert.match(longDd, FIGURE)
    assert.deepEqual(JSON.parse(await storedRecon(page, 'Harbor run')), stored)

    // Opened again under the defaults: the stored one, at once, without a new export.
    await reopenEquity(page, 'Harbor run')
    await page.getByTestId('eq-dd').waitFor()
    assert.equal(await text(page, 'eq-dd'), dd)
    assert.equal(install.runs().length, 1)

    // A filter: shown, not stored; opened again under it, reconstructed from the files, still not stored.
    await page.getByTestId('dash-settings').click()
    const modal = page.getByTestId('analysis-modal')
    await modal.locator('[data-testid="am-symbols"] [data-value="GBPUSD"]').click()
    await modal.getByTestId('am-apply').click()
    const filteredDd = await changed(page, 'eq-dd', dd)
    assert.match(filteredDd, FIGURE)
    assert.deepEqual(JSON.parse(await storedRecon(page, 'Harbor run')), stored)
    await reopenEquity(page, 'Harbor run')
    await page.getByTestId('eq-dd').filter({ hasText: filteredDd }).waitFor()
    assert.deepEqual(JSON.parse(await storedRecon(page, 'Harbor run')), stored)
    assert.equal(install.runs().length, 1)
    assert.deepEqual(errors, [])
  } finally {
    killRuns(install)
    await serve.stop()
  }
})

test('the Dukascopy cache reconstructs from ticks and from M1', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  const trades = syntheticTrades(6)
  writeTickCache(cache, trades)
  writeM1Cache(cache, trades)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Cache run', trades))
    await openEquity(page, 'Cache run')

    await chooseSource(page, 'duka', 'ticks')
    await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
    assert.equal(await text(page, 'eq-source'), 'Dukascopy · Ticks')
    const ticksDd = await text(page, 'eq-dd')
    assert.match(ticksDd, FIGURE)
    assert.match(await text(page, 'eq-quality'), /^\d+\.\d%$/)
    assert.equal(await page.getByTestId('eq-error').count(), 0)

    await chooseSource(page, 'duka', 'm1')
    await page.getByTestId('eq-source').filter({ hasText: 'Dukascopy · M1' }).waitFor({ timeout: 30000 })
    assert.match(await text(page, 'eq-dd'), FIGURE)
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    // The files built from the cache are the program's own, never in a terminal's common folder.
    assert.ok(existsSync(join(home, 'config', 'com.lorvane.studio', 'M1', 'lrv_m1_EURUSD.csv')))
    assert.ok(!existsSync(join(home, 'appdata', 'MetaQuotes', 'Terminal', 'Common', 'Files', 'LRV', 'lrv_m1_EURUSD.csv')))

    // The stored choice survives the tab: a direction change recomputes through the same cache.
    await chip(page, 'direction', 'short').click()
    await page.getByTestId('eq-source').filter({ hasText: 'Dukascopy · M1' }).waitFor()
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('a report printed by a GMT+2 server meets the UTC cache at its UTC times on both cache paths', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  const trades = syntheticTrades(6)
  writeTickCache(cache, trades)
  writeM1Cache(cache, trades)
  // January: the server's clock is UTC + 2 under the US rule, the setting's default
  const printed = trades.map((t) => ({ ...t, openMs: t.openMs + 2 * 3_600_000, closeMs: t.closeMs + 2 * 3_600_000 }))
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReports(page, [reportFile(home, 'UTC run', trades), reportFile(home, 'Server run', printed)])
    const figures = async (name, kind) => {
      await openEquity(page, name)
      await chooseSource(page, 'duka', kind)
      await page.getByTestId('eq-source').filter({ hasText: kind === 'ticks' ? 'Dukascopy · Ticks' : 'Dukascopy · M1' }).waitFor({ timeout: 30000 })
      await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
      return [await text(page, 'eq-dd'), await text(page, 'eq-quality')]
    }
    const utc = { ticks: await figures('UTC run', 'ticks'), m1: await figures('UTC run', 'm1') }
    await page.evaluate(() => {
      localStorage.removeItem('lrv.duka.gmt')
      localStorage.removeItem('lrv.duka.dst')
    })
    assert.deepEqual(await figures('Server run', 'ticks'), utc.ticks)
    assert.deepEqual(await figures('Server run', 'm1'), utc.m1)
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('a tick cache holding half of a trade\'s hours shows that quality in the warning colour, and the curve goes on to the close', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  const trades = syntheticTrades(1)
  const half = trades[0].openMs + 2 * 3_600_000
  writeTickCache(cache, trades, (p) => p.ms < half)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Half cached', trades))
    await openEquity(page, 'Half cached')

    await chooseSource(page, 'duka', 'ticks')
    await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
    assert.equal(await text(page, 'eq-quality'), '50.0%')
    assert.match(await page.getByTestId('eq-quality').getAttribute('class'), /\bwarn\b/)
    assert.equal(await page.getByTestId('eq-mq').getAttribute('title'), '2 / 4 hours')
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    let storedText = await storedRecon(page, 'Half cached')
    for (let i = 0; !storedText && i < 50; i++) {
      await page.waitForTimeout(100)
      storedText = await storedRecon(page, 'Half cached')
    }
    const stored = JSON.parse(storedText)
    assert.deepEqual([stored.quality_pct, stored.bars_covered, stored.bars_expected], [50, 2, 4])
    assert.deepEqual(stored.points.at(-1).slice(0, 2), [trades[0].closeMs, 10000 + trades[0].profit])
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

// Trades one a day with these results, the close price moved to match.
function tradesWithResults(profits) {
  return syntheticTrades(profits.length).map((t, k) => {
    const pips = profits[k] / (t.volume * 10)
    const closePrice = Number(t.openPrice) + (t.type === 'sell' ? -1 : 1) * pips / 10000
    return { ...t, profit: profits[k], closePrice: closePrice.toFixed(5) }
  })
}

test('trades closing after the tick cache ends still draw the equity down as far as the balance', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  // Balance 10,020, 10,030, then 9,830 and 9,730: a fall of $300.00, all of it after the cache.
  const trades = tradesWithResults([20, 10, -200, -100])
  writeTickCache(cache, trades, (p) => p.ms < trades[2].openMs)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Cache ends early', trades))
    await openEquity(page, 'Cache ends early')

    await chooseSource(page, 'duka', 'ticks')
    await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
    const dd = Number((await text(page, 'eq-dd')).replace(/[$,]/g, ''))
    assert.ok(dd >= 300, `equity drawdown ${dd} below the balance's 300`)
    assert.equal(await text(page, 'eq-quality'), '50.0%')
    assert.match(await page.getByTestId('eq-quality').getAttribute('class'), /\bwarn\b/)
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    let storedText = await storedRecon(page, 'Cache ends early')
    for (let i = 0; !storedText && i < 50; i++) {
      await page.waitForTimeout(100)
      storedText = await storedRecon(page, 'Cache ends early')
    }
    const stored = JSON.parse(storedText)
    assert.ok(stored.max_eq_dd >= 300)
    assert.deepEqual(stored.points.at(-1).slice(0, 2), [trades[3].closeMs, 9730])
    await page.screenshot({ path: join(shots, 'equity-cache-ends-early.png') })
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

// A fake terminal `name` MT5 with one expert and one account, whose M1 export of the bars under
// `trades` takes a minute; answers it with its bars file.
function slowExportTerminal(home, name, id, login, trades) {
  const barsFile = join(home, 'bars.txt')
  writeFileSync(barsFile, fakeTerminalBars(trades))
  const install = registerFakeTerminal({
    appdata: join(home, 'appdata'),
    installDir: join(home, 'terminals', `${name} MT5`),
    id,
    experts: [`${name}\\Breakout`],
    accounts: [{ login, server: `${name}-Demo` }],
    settings: { m1_bars: barsFile, m1_export_ms: 60000 },
  })
  return { install, barsFile }
}

test('Cancel stops the export and the computation without an error line', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  const trades = syntheticTrades(6)
  writeTickCache(cache, trades)
  const { install, barsFile } = slowExportTerminal(home, 'Slow', 'B1B2C3D4E5F60718293A4B5C6D7E8F90', '6001', trades)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Slow run', trades))
    await openEquity(page, 'Slow run')

    await page.getByTestId('eq-reconstruct').click()
    await page.getByTestId('eq-status').filter({ hasText: 'Exporting M1 history (terminal is starting)…' }).waitFor()
    // Reconstruct hands the keyboard to Cancel, which gives it back
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'eq-cancel')
    await page.getByTestId('eq-cancel').click()
    await page.getByTestId('eq-reconstruct').waitFor()
    await page.waitForFunction(() => document.activeElement?.dataset.testid === 'eq-reconstruct')
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.equal(await page.getByTestId('eq-dd').count(), 0)

    // The long-work lane is held by a compile that never yields its file (20 s of looking for it),
    // so the reconstruction waits while computing. The cancelled export's terminal, which still
    // runs, holds the common folder until it is gone; the next export claims it before compiling.
    killRuns(install)
    await until(() => !install.runs().some((pid) => processAlive(pid)), 'the terminals to exit')
    install.setSettings({ m1_bars: barsFile, m1_export_ms: 60000, compile: 'keep' })
    const args = { terminalExe: install.terminal, dataDir: install.dataDir, login: null, server: null, manualSymbol: null }
    void ipcCall(page, 'start_symbols_export', args).catch(() => undefined)
    await chooseSource(page, 'duka', 'ticks')
    await page.getByTestId('eq-status').filter({ hasText: 'Computing equity…' }).waitFor()
    await page.getByTestId('eq-cancel').click()
    await page.getByTestId('eq-reconstruct').waitFor({ timeout: 60000 })
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.equal(await page.getByTestId('eq-dd').count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    killRuns(install)
    await serve.stop()
  }
})

test('an export whose terminal exits without finishing ends at once, saying so', async () => {
  const home = newHome()
  const trades = syntheticTrades(4)
  const { install } = slowExportTerminal(home, 'Gone', 'D1B2C3D4E5F60718293A4B5C6D7E8F90', '7001', trades)
  const serve = await startServe({}, { home })
  try {
    const { page } = await openPage(serve)
    await importReport(page, reportFile(home, 'Gone run', trades))
    await openEquity(page, 'Gone run')
    await page.getByTestId('eq-reconstruct').click()
    await page.getByTestId('eq-status').filter({ hasText: 'Exporting M1 history (terminal is starting)…' }).waitFor()
    for (let i = 0; i < 100 && install.runs().length === 0; i++) await new Promise((r) => setTimeout(r, 100))
    // The terminal is closed by hand (or crashes) before its script has written the done file.
    killRuns(install)
    await page.getByTestId('eq-error').filter({ hasText: 'the terminal exited without finishing the M1 export' }).waitFor({ timeout: 15000 })
    assert.equal(await page.getByTestId('eq-dd').count(), 0)
    await page.getByTestId('eq-reconstruct').waitFor()
  } finally {
    killRuns(install)
    await serve.stop()
  }
})

test('a terminal the user runs is left open: Reconstruct from its history asks to close it first', async () => {
  const home = newHome()
  const trades = syntheticTrades(4)
  const { install } = slowExportTerminal(home, 'Open', 'E1B2C3D4E5F60718293A4B5C6D7E8F90', '8001', trades)
  const serve = await startServe({}, { home })
  const byHand = install.startByHand()
  try {
    const { page, errors } = await openPage(serve)
    await importReport(page, reportFile(home, 'Open run', trades))
    for (let i = 0; i < 100 && install.runs().length === 0; i++) await new Promise((r) => setTimeout(r, 100))
    await openEquity(page, 'Open run')
    await page.getByTestId('eq-reconstruct').click()
    await page.getByTestId('eq-error').filter({ hasText: 'Close the MT5 terminal before export — it is already running.' }).waitFor({ timeout: 15000 })
    assert.equal(processAlive(byHand.pid), true)
    assert.deepEqual(install.runs(), [byHand.pid])
    assert.ok(!existsSync(join(install.commonDir, 'LRV', 'lrv_m1_req.txt')))
    assert.deepEqual(errors, [])
  } finally {
    byHand.kill('SIGKILL')
    killRuns(install)
    await serve.stop()
  }
})

// The tooltip's time line at a point of the equity panel.
async function timeAt(page, fx) {
  const box = await page.getByTestId('eq-panel-equity').boundingBox()
  await page.mouse.move(box.x + box.width * fx, box.y + box.height * 0.5)
  return (await page.getByTestId('eq-tooltip').locator('div').first().textContent()).trim()
}

test('a hostile symbol is shown as text in the tooltip and the quote-source dialog; the wheel zooms all panels', async () => {
  const home = newHome()
  const hostile = '<img src=x onerror="window.__pwned=1">'
  const trades = syntheticTrades(4).map((t, i) => (i % 2 ? { ...t, symbol: hostile } : t))
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await importReport(page, reportFile(home, 'Odd run', trades))
    await openEquity(page, 'Odd run')
    await chip(page, 'volume', 'on').click()
    const tip = await hoverChart(page)
    assert.equal(await tip.locator('img').count(), 0)
    assert.match(await tip.textContent(), /Balance: \d+\.\d\d/)

    const before = await timeAt(page, 0.9)
    await timeAt(page, 0.3)
    for (let i = 0; i < 4; i++) {
      await page.mouse.wheel(0, -200)
      await page.waitForTimeout(120)
    }
    const zoomed = await timeAt(page, 0.9)
    assert.ok(zoomed < before, `${zoomed} lies before ${before} once zoomed in left of it`)
    await page.getByTestId('dash-equity').screenshot({ path: join(shots, 'equity-zoomed.png') })
    await page.getByTestId('eq-source-open').click()
    const dialog = page.getByTestId('eq-source-dialog')
    await dialog.waitFor()
    assert.deepEqual(await dialog.getByTestId('eq-map-symbol').allTextContents(), ['EURUSD', hostile])
    await page.screenshot({ path: join(shots, 'equity-source-dialog.png') })
    assert.equal(await page.locator('img[src="x"]').count(), 0)
    assert.equal(await page.evaluate(() => window.__pwned), undefined)
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('a position held over a weekend on a cache of every open hour reads 100 % from ticks and from M1', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  // Friday 5 January 2024 20:00 to Monday 02:00 UTC: 54 hours, 6 of them with the market open.
  const trades = [{ ...syntheticTrades(1)[0], openMs: Date.UTC(2024, 0, 5, 20), closeMs: Date.UTC(2024, 0, 8, 2) }]
  writeTickCache(cache, trades, (p) => openInWinter(p.ms))
  writeM1Cache(cache, trades, (p) => openInWinter(p.ms))
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Weekend hold', trades))
    await openEquity(page, 'Weekend hold')

    await chooseSource(page, 'duka', 'ticks')
    await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
    assert.equal(await text(page, 'eq-quality'), '100.0%')
    assert.doesNotMatch(await page.getByTestId('eq-quality').getAttribute('class'), /\bwarn\b/)
    assert.equal(await page.getByTestId('eq-mq').getAttribute('title'), '6 / 6 hours')

    await chooseSource(page, 'duka', 'm1')
    await page.getByTestId('eq-source').filter({ hasText: 'Dukascopy · M1' }).waitFor({ timeout: 30000 })
    assert.equal(await text(page, 'eq-quality'), '100.0%')
    assert.equal(
      await page.getByTestId('eq-mq').getAttribute('title'),
      'Modeling quality: 360 of 360 expected M1 bars covered position minutes',
    )
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('a cache without a traded symbol names it after the catalog text, from ticks and from M1', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  const trades = syntheticTrades(2)
  const eurusd = trades.filter((t) => t.symbol === 'EURUSD')
  writeTickCache(cache, eurusd)
  writeM1Cache(cache, eurusd)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Half the symbols', trades))
    await openEquity(page, 'Half the symbols')
    for (const kind of ['ticks', 'm1']) {
      await chooseSource(page, 'duka', kind)
      const line = page.getByTestId('eq-error').filter({ hasText: 'No Dukascopy cache data for this period: GBPUSD' })
      await line.waitFor({ timeout: 30000 })
      assert.equal(await text(page, 'eq-error'), 'No Dukascopy cache data for this period: GBPUSD')
      assert.equal(await page.getByTestId('eq-dd').count(), 0)
    }
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

// The quality line of both kinds of the feed cache: the figure, whether it warns, and its tooltip.
async function cacheQuality(page, kind) {
  await chooseSource(page, 'duka', kind)
  await page.getByTestId('eq-source').filter({ hasText: kind === 'ticks' ? 'Dukascopy · Ticks' : 'Dukascopy · M1' }).waitFor({ timeout: 30000 })
  await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
  const quality = page.getByTestId('eq-quality')
  return [await text(page, 'eq-quality'), /\bwarn\b/.test(await quality.getAttribute('class')), await page.getByTestId('eq-mq').getAttribute('title')]
}

test('the feed says when a market traded: 100 % over Christmas, under 100 % over a crypto weekend not cached', async () => {
  const home = newHome()
  const cache = join(home, 'cache')
  const base = syntheticTrades(1)[0]
  // Friday 22 December 2023 12:00 to Tuesday 26 December 12:00 UTC; the feed answered the 25th
  // without data. A BTCUSD position from Friday 12 January 2024 to Monday 00:00 with only Friday cached.
  const christmas = { ...base, openMs: Date.UTC(2023, 11, 22, 12), closeMs: Date.UTC(2023, 11, 26, 12) }
  const crypto = { ...base, symbol: 'BTCUSD', openPrice: '42000.0', closePrice: '42100.0', openMs: Date.UTC(2024, 0, 12), closeMs: Date.UTC(2024, 0, 15) }
  const christmasDay = (ms) => ms >= Date.UTC(2023, 11, 25) && ms < Date.UTC(2023, 11, 26)
  writeTickCache(cache, [christmas], (p) => openInWinter(p.ms) && !christmasDay(p.ms))
  writeM1Cache(cache, [christmas], (p) => openInWinter(p.ms) && !christmasDay(p.ms))
  writeEmptySlots(cache, 'EURUSD', Date.UTC(2023, 11, 25), Date.UTC(2023, 11, 26))
  const friday = (p) => p.ms < Date.UTC(2024, 0, 13)
  writeTickCache(cache, [crypto], friday)
  writeM1Cache(cache, [crypto], friday)
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openPage(serve)
    await useUtcCache(page, cache)
    await importReport(page, reportFile(home, 'Christmas hold', [christmas]))
    await importReport(page, reportFile(home, 'Crypto weekend', [crypto]))

    await openEquity(page, 'Christmas hold')
    // 10 hours on Friday, 2 on Sunday night, 12 on Tuesday.
    assert.deepEqual(await cacheQuality(page, 'ticks'), ['100.0%', false, '24 / 24 hours'])
    assert.deepEqual(await cacheQuality(page, 'm1'), ['100.0%', false, 'Modeling quality: 1,440 of 1,440 expected M1 bars covered position minutes'])
    await page.screenshot({ path: join(shots, 'equity-christmas.png') })

    await page.getByTestId('dash-back').click()
    await openEquity(page, 'Crypto weekend')
    // Every day is in the week of a crypto feed: Saturday and Sunday are missing.
    assert.deepEqual(await cacheQuality(page, 'ticks'), ['33.3%', true, '24 / 72 hours'])
    assert.deepEqual(await cacheQuality(page, 'm1'), ['33.3%', true, 'Modeling quality: 1,440 of 4,320 expected M1 bars covered position minutes'])
    await page.screenshot({ path: join(shots, 'equity-crypto-weekend.png') })
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    await serve.stop()
  }
})

test('with two Wine prefixes holding a common folder, both M1 sources reconstruct, each from its own files', async () => {
  const home = newHome()
  const { '.wine': wine, '.mt5': mt5 } = makeWinePrefixes(home)
  const cache = join(home, 'cache')
  const trades = syntheticTrades(6)
  writeM1Cache(cache, trades)
  const install = registerFakeTerminal({
    appdata: mt5.roaming,
    installDir: join(mt5.prefix, 'drive_c', 'Program Files', 'Harbor MT5'),
    id: 'C1B2C3D4E5F60718293A4B5C6D7E8F90',
    experts: ['Harbor\\Breakout'],
    accounts: [{ login: '5001', server: 'Harbor-Demo' }],
  })
  // The terminal's own export, as its script left it.
  const exported = exportedM1Files(trades)
  mkdirSync(join(mt5.commonDir, 'LRV'), { recursive: true })
  for (const [symbol, body] of exported) writeFileSync(join(mt5.commonDir, 'LRV', `lrv_m1_${symbol}.csv`), body)
  const unchanged = () => {
    for (const [symbol, body] of exported) assert.equal(readFileSync(join(mt5.commonDir, 'LRV', `lrv_m1_${symbol}.csv`), 'utf8'), body)
  }
  const serve = await startServe({ USER: WINE_USER }, { home, appdata: false })
  try {
    const { page, errors } = await openPage(serve)
    await page.evaluate((dir) => localStorage.setItem('lrv.duka.dir', dir), cache)
    await importReport(page, reportFile(home, 'Two prefixes', trades))
    await openEquity(page, 'Two prefixes')

    // Through the terminal: discovered, its files cover the trades, so no export runs.
    await page.getByTestId('eq-reconstruct').click()
    await page.getByTestId('eq-dd').waitFor({ timeout: 30000 })
    assert.match(await text(page, 'eq-dd'), FIGURE)
    assert.equal(await text(page, 'eq-source'), 'MetaTrader')
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.deepEqual(install.runs(), [])

    await chooseSource(page, 'duka', 'm1')
    await page.getByTestId('eq-source').filter({ hasText: 'Dukascopy · M1' }).waitFor({ timeout: 30000 })
    assert.match(await text(page, 'eq-dd'), FIGURE)
    assert.equal(await page.getByTestId('eq-error').count(), 0)
    assert.ok(existsSync(join(home, 'config', 'com.lorvane.studio', 'M1', 'lrv_m1_EURUSD.csv')))
    assert.ok(!existsSync(join(wine.commonDir, 'LRV')))
    unchanged()
    assert.deepEqual(errors, [])
  } finally {
    killRuns(install)
    await serve.stop()
  }
})
