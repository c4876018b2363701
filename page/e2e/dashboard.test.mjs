// A backtest opened from the list: its overview figures, the analysis settings filtering and
// rescaling every tab, kept across a restart and reset, renaming, and the trades table's sorting,
// paging and column choice; then the frame at its narrowest width and the list with a long name.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, importReports, openApp, setStored } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

let home
let browser

// "+$1,234.5" as the overview writes a signed amount.
function signed(v, decimals) {
  const text = Math.abs(v).toLocaleString('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals })
  return `${v > 0 ? '+' : v < 0 ? '-' : ''}$${text}`
}

// Lot normalisation as the settings describe it: each lot scaled by the start balance over the raw
// balance before the trade, in steps of 0.01 lot, at least one step; the P/L in proportion.
function normalised(trades, startBalance, deposit) {
  let raw = deposit
  return [...trades]
    .sort((a, b) => a.closeMs - b.closeMs)
    .map((t) => {
      const volume = Math.round(Math.max(1, Math.round(((startBalance / raw) * t.volume) / 0.01)) * 0.01 * 10000) / 10000
      raw += t.profit
      return { volume, pl: (t.profit * volume) / t.volume }
    })
}

async function openBacktest(page, name) {
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await page.getByTestId('report-name').getByText(name, { exact: true }).click()
  await page.getByTestId('ov-net').waitFor()
}

async function tile(page, index) {
  const card = page.getByTestId('kpi').nth(index)
  return [(await card.getByTestId('kpi-value').textContent()).trim(), (await card.getByTestId('kpi-line').textContent()).trim()]
}

// Waits until the overview's net profit reads the text, then checks it whole.
async function expectNet(page, text) {
  await page.getByTestId('ov-net').filter({ hasText: text }).waitFor({ timeout: 10000 })
  assert.equal(await page.getByTestId('ov-net').textContent(), text)
}

async function settings(page, change) {
  await page.getByTestId('dash-settings').click()
  const modal = page.getByTestId('analysis-modal')
  await modal.waitFor()
  await change(modal)
  await modal.getByTestId('am-apply').click()
  await modal.waitFor({ state: 'detached' })
}

async function column(page, key) {
  return (await page.locator(`[data-testid="tl-row"] td[data-col="${key}"]`).allTextContents()).map((s) => s.trim())
}

async function heads(page) {
  return page.locator('[data-testid="tl-table"] th').evaluateAll((ths) => ths.map((th) => th.dataset.col))
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-dashboard-'))
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('a backtest dashboard shows, filters, rescales and keeps its settings and table columns', async () => {
  const trades = syntheticTrades(60)
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Synth run.html')
  writeFileSync(path, syntheticReport(trades))
  const eur = trades.filter((t) => t.symbol === 'EURUSD')
  const sum = (list) => list.reduce((a, t) => a + t.profit, 0)
  const scaled = normalised(eur, 5000, 10000)
  const scaledNet = scaled.reduce((a, x) => a + x.pl, 0)
  const chosenColumns = ['idx', 'type', 'volume', 'openTime', 'openPrice', 'closeTime', 'closePrice', 'pl', 'pips', 'plPct', 'balance']

  const port = await freePort()
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } })
  let serve = await startServe({}, { home, port })
  try {
    const { page, errors } = await openApp(context, serve)
    await importReports(page, [path])
    await openBacktest(page, 'Synth run')

    assert.equal(await page.getByTestId('dash-title').textContent(), 'Synth run')
    assert.equal(
      (await page.getByTestId('dash-meta').textContent()).trim(),
      'Synth · EURUSD · H1 · 2024-01-01 – 2024-12-31 · Lorvane Test Broker Ltd.',
    )
    await expectNet(page, signed(sum(trades), 1))
    const wins = trades.filter((t) => t.profit >= 0).length
    assert.deepEqual(await tile(page, 0), ['$10,000', `Final balance $${(10000 + sum(trades)).toLocaleString('en-US')}`])
    assert.deepEqual(await tile(page, 1), ['60', `${wins} wins · ${60 - wins} losses`])
    assert.deepEqual(await tile(page, 8), ['$55', '0.55%'])
    assert.deepEqual(await tile(page, 11), ['1.25', 'AHPR 0.06%'])
    assert.equal(await page.getByTestId('ov-symbols').locator('tbody tr').count(), 2)

    // the body scrolls inside the frame: a window tall enough shows the whole overview
    await page.setViewportSize({ width: 1280, height: 1900 })
    await page.screenshot({ path: join(shots, 'dashboard-overview-dark.png') })
    await page.getByTestId('theme-toggle').click()
    await page.screenshot({ path: join(shots, 'dashboard-overview-light.png') })
    await page.getByTestId('theme-toggle').click()
    await page.setViewportSize({ width: 1280, height: 900 })

    // the table at the defaults: pages of 50, sorting by P/L, a column choice
    await page.locator('[data-tab="trades"]').click()
    await page.getByTestId('tl-total').filter({ hasText: '60 trades' }).waitFor()
    assert.equal(await page.getByTestId('tl-pager').count(), 0)
    await page.getByTestId('tl-size-50').click()
    assert.equal(await page.getByTestId('tl-page').textContent(), '1 / 2')
    await page.getByTestId('tl-next').click()
    assert.equal(await page.getByTestId('tl-page').textContent(), '2 / 2')
    assert.deepEqual((await column(page, 'idx')).slice(0, 2), ['51', '52'])
    await page.getByTestId('tl-table').locator('th[data-col="pl"]').click()
    assert.equal(await page.getByTestId('tl-page').textContent(), '1 / 2')
    assert.equal((await column(page, 'pl'))[0], Math.min(...trades.map((t) => t.profit)).toFixed(2))
    await page.getByTestId('tl-table').locator('th[data-col="pl"]').click()
    assert.equal((await column(page, 'pl'))[0], Math.max(...trades.map((t) => t.profit)).toFixed(2))
    await page.getByTestId('tl-columns').click()
    await page.locator('[data-testid="trade-columns"] input[data-col="balance"]').check()
    await page.locator('[data-testid="trade-columns"] input[data-col="comment"]').uncheck()
    await page.getByTestId('tcd-close').click()
    assert.deepEqual(await heads(page), chosenColumns)

    // only EURUSD: the overview and the table follow
    await settings(page, (m) => m.locator('[data-testid="am-symbols"] [data-value="GBPUSD"]').click())
    await page.getByTestId('tl-total').filter({ hasText: '30 trades' }).waitFor()
    await page.locator('[data-tab="overview"]').click()
    await expectNet(page, signed(sum(eur), 1))
    const eurWins = eur.filter((t) => t.profit >= 0).length
    assert.deepEqual(await tile(page, 1), ['30', `${eurWins} wins · ${30 - eurWins} losses`])
    assert.equal(await page.getByTestId('ov-symbols').count(), 0)

    // lot normalisation to a custom balance of 5000: the overview and the table follow again
    await settings(page, async (m) => {
      await m.getByTestId('am-balance').fill('5000')
      await m.getByTestId('am-normalize').check()
    })
    await expectNet(page, signed(scaledNet, 1))
    assert.equal((await tile(page, 0))[0], '$5,000')
    await page.locator('[data-tab="trades"]').click()
    // the tab starts again in close order
    assert.deepEqual(await column(page, 'volume'), scaled.map((x) => x.volume.toFixed(2)))
    assert.deepEqual(await column(page, 'pl'), scaled.map((x) => x.pl.toFixed(2)))

    // rename: Escape keeps the name, Enter stores the new one and the list follows
    await page.getByTestId('dash-rename').click()
    await page.getByTestId('dash-rename-field').fill('Never kept')
    await page.getByTestId('dash-rename-field').press('Escape')
    assert.equal(await page.getByTestId('dash-title').textContent(), 'Synth run')
    await page.getByTestId('dash-rename').click()
    await page.getByTestId('dash-rename-field').fill('  Synth renamed ')
    await page.getByTestId('dash-rename-field').press('Enter')
    await page.getByTestId('dash-title').filter({ hasText: 'Synth renamed' }).waitFor()
    await page.getByTestId('dash-back').click()
    await page.getByTestId('report-name').getByText('Synth renamed', { exact: true }).waitFor()

    assert.deepEqual(errors, [])
    await page.close()
  } finally {
    await serve.stop()
  }

  serve = await startServe({}, { home, port })
  try {
    const { page, errors } = await openApp(context, serve)
    await openBacktest(page, 'Synth renamed')
    await expectNet(page, signed(scaledNet, 1))
    assert.deepEqual((await tile(page, 0))[0], '$5,000')
    assert.equal((await tile(page, 1))[0], '30')
    await page.locator('[data-tab="trades"]').click()
    await page.getByTestId('tl-total').filter({ hasText: '30 trades' }).waitFor()
    assert.deepEqual(await heads(page), chosenColumns)
    assert.deepEqual((await column(page, 'pl')).slice(0, 3), scaled.slice(0, 3).map((x) => x.pl.toFixed(2)))

    await page.getByTestId('dash-settings').click()
    await page.getByTestId('am-reset').click()
    await page.getByTestId('tl-total').filter({ hasText: '60 trades' }).waitFor()
    // the section button brings the list back; opened again, the dashboard starts on the defaults
    await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
    await page.getByTestId('report-name').first().waitFor()
    await openBacktest(page, 'Synth renamed')
    await expectNet(page, signed(sum(trades), 1))
    assert.deepEqual(errors, [])
    await page.close()
  } finally {
    await serve.stop()
    await context.close()
  }
})

test('every navigation button is reachable at 1024 pixels, and a long name does not push the figures off', async () => {
  const serve = await startServe()
  try {
    const dir = join(serve.home, 'reports')
    mkdirSync(dir, { recursive: true })
    const long = `${'Very long strategy name for the breakout on gold with filters '.repeat(3)}.html`
    writeFileSync(join(dir, long), syntheticReport(syntheticTrades(4)))
    for (const lang of ['en', 'ru']) {
      const context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
      const { page, errors } = await openApp(context, serve)
      await setStored(page, { 'lrv.lang': lang })
      const buttons = page.getByTestId('topnav').locator('button')
      await page.locator('[data-testid="topnav"][data-compact="true"]').waitFor()
      for (let i = 0; i < (await buttons.count()); i++) {
        const box = await buttons.nth(i).boundingBox()
        assert.ok(box && box.x >= 0 && box.x + box.width <= 1024, `${lang}: button ${i} lies inside the window`)
      }
      assert.equal(await page.getByTestId('topnav').locator('[data-section="settings"]').getAttribute('title'), lang === 'en' ? 'Settings' : 'Настройки')
      await page.screenshot({ path: join(shots, `nav-1024-${lang}.png`) })
      await page.setViewportSize({ width: 1400, height: 768 })
      await page.locator('[data-testid="topnav"][data-compact="false"]').waitFor()
      assert.deepEqual(errors, [])
      await context.close()
    }

    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } })
    const { page, errors } = await openApp(context, serve)
    await importReports(page, [join(dir, long)])
    const name = page.getByTestId('report-name').first()
    assert.equal(await name.getAttribute('title'), long.replace(/\.html$/, ''))
    const card = await page.locator('section.btp-block').first().boundingBox()
    const last = await page.locator('td[data-col="avgl"]').first().boundingBox()
    assert.ok(last.x + last.width <= card.x + card.width, 'the last figure column lies inside its card')
    const nameBox = await name.boundingBox()
    assert.ok(nameBox.width <= 260, 'the name is cut')
    await page.screenshot({ path: join(shots, 'list-long-name-1280.png') })
    assert.deepEqual(errors, [])
    await context.close()
  } finally {
    await serve.stop()
  }
})
