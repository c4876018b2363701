// The library end to end: a deleted backtest's id stays its own while a portfolio still names it,
// a report saved in the terminal's own code page imports as its UTF-16 copy does, a report with
// reversals measures to its balance, hedging reports (a Close By, two buys closed youngest first)
// measure as the terminal closed them, and tables nested without end are refused at once.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog, importReports, openApp } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const fixtures = join(here, '..', 'tests', 'fixtures')

let browser

before(async () => {
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
})

const row = (page, name) =>
  page.locator('tr[data-report-id]').filter({ has: page.getByTestId('report-name').getByText(name, { exact: true }) })

// Serve mode's stand-in dialog picks only in the home folder.
function writeReport(serve, name, text) {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, `${name}.html`)
  writeFileSync(path, text)
  return path
}

// The text in windows-1251, each character given the byte that the decoder reads back as it.
function windows1251(text) {
  const decoder = new TextDecoder('windows-1251')
  const byChar = new Map(Array.from({ length: 256 }, (_, b) => [decoder.decode(Uint8Array.of(b)), b]))
  return Buffer.from(Array.from(text, (c) => {
    const b = byChar.get(c)
    if (b === undefined) throw new Error(`no windows-1251 byte for ${c}`)
    return b
  }))
}

test('a new backtest never takes the id of a deleted one that a portfolio still holds', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    const paths = [
      ['Alpha', 14],
      ['Beta', 9],
    ].map(([name, n]) => writeReport(serve, name, syntheticReport(syntheticTrades(n), { expert: name })))
    await importReports(page, paths)
    const alphaId = await row(page, 'Alpha').getAttribute('data-report-id')
    const betaId = await row(page, 'Beta').getAttribute('data-report-id')

    await row(page, 'Alpha').locator('input[type="checkbox"]').check()
    await row(page, 'Beta').locator('input[type="checkbox"]').check()
    await page.getByTestId('bts-make-portfolio').click()
    const modal = page.getByTestId('portfolio-modal')
    await modal.getByTestId('pf-name').fill('Held')
    await modal.getByTestId('pf-save').click()
    await modal.waitFor({ state: 'detached' })

    // the newest backtest of the portfolio deleted, then another imported
    await row(page, 'Alpha').locator('input[type="checkbox"]').setChecked(false)
    await row(page, 'Beta').locator('input[type="checkbox"]').setChecked(true)
    await page.getByTestId('bts-delete').click()
    await answerDialog(page, 'confirm', 'yes')
    await row(page, 'Beta').waitFor({ state: 'detached' })
    await importReports(page, [writeReport(serve, 'Gamma', syntheticReport(syntheticTrades(5), { expert: 'Gamma' }))])
    const gammaId = await row(page, 'Gamma').getAttribute('data-report-id')
    assert.ok(Number(gammaId) > Number(betaId), `Gamma took id ${gammaId}, Beta had ${betaId}`)

    // the portfolio still names its old member, now unreadable, and never the new backtest
    await page.getByTestId('topnav').locator('[data-section="portfolios"]').click()
    const held = page.getByTestId('pf-row').filter({ has: page.getByTestId('pf-name').getByText('Held', { exact: true }) })
    await held.locator('td[data-col="tr2"]').click()
    const members = page.getByTestId('pf-member')
    await members.nth(1).waitFor()
    const shown = await members.evaluateAll((rows) =>
      rows.map((r) => [r.dataset.reportId, r.querySelector('[data-testid="pf-member-name"]').textContent.trim()]),
    )
    assert.deepEqual(shown, [
      [alphaId, 'Alpha'],
      [betaId, '—'],
    ])
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('a Russian MetaTrader 4 report saved in windows-1251 imports with the figures of its UTF-16 copy', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    const utf16 = readFileSync(join(fixtures, 'mt4-ru-utf16le.html'))
    const text = new TextDecoder('utf-16le').decode(utf16).replace(/^\uFEFF/, '')
    const local = text.replace('charset=utf-16', 'charset=windows-1251')
    assert.notEqual(local, text)
    await importReports(page, [writeReport(serve, 'Hedgehog UTF-16', utf16), writeReport(serve, 'Hedgehog 1251', windows1251(local))])
    await page.waitForFunction(() => [...document.querySelectorAll('td[data-col="pf"]')].length === 2 &&
      [...document.querySelectorAll('td[data-col="pf"]')].every((td) => td.textContent.trim() !== '—'))
    const cells = async (name) =>
      row(page, name).locator('td').evaluateAll((tds) => tds.filter((td) => td.dataset.col).map((td) => [td.dataset.col, td.textContent.trim()]))
    const figures = await cells('Hedgehog 1251')
    assert.deepEqual(figures, await cells('Hedgehog UTF-16'))
    assert.ok(figures.some(([col, v]) => col === 'pl' && v !== '—'))
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('a Russian MetaTrader 4 report imports alike without a charset, in UTF-16 without a mark and in UTF-8 labelled windows-1251', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    const copies = ['mt4-ru-utf16le.html', 'mt4-ru-1251.html', 'mt4-ru-utf16le-nomark.html', 'mt4-ru-utf8-labelled-1251.html']
    const paths = copies.map((name) => writeReport(serve, name.replace('.html', ''), readFileSync(join(fixtures, name))))
    await importReports(page, paths)
    await page.waitForFunction((n) => [...document.querySelectorAll('td[data-col="pf"]')].length === n &&
      [...document.querySelectorAll('td[data-col="pf"]')].every((td) => td.textContent.trim() !== '—'), copies.length)
    const cells = async (name) =>
      row(page, name).locator('td').evaluateAll((tds) => tds.filter((td) => td.dataset.col).map((td) => [td.dataset.col, td.textContent.trim()]))
    const original = await cells('mt4-ru-utf16le')
    assert.ok(original.some(([col, v]) => col === 'pl' && v.includes('120.00')), JSON.stringify(original))
    for (const name of copies.slice(1)) assert.deepEqual(await cells(name.replace('.html', '')), original, name)
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('a report with reversals and partial closes shows its balance in the list, the dashboard and the trade list', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    await importReports(page, [writeReport(serve, 'Turnabout', readFileSync(join(fixtures, 'mt5-reversal-en.html')))])
    // the report's balance ends at 1 032.80 on a deposit of 1 000.00
    await row(page, 'Turnabout').locator('td[data-col="pl"]').filter({ hasText: '32.80' }).waitFor()
    await row(page, 'Turnabout').locator('td[data-col="tr"]').filter({ hasText: '6' }).waitFor()

    await page.getByTestId('report-name').getByText('Turnabout', { exact: true }).click()
    await page.getByTestId('ov-net').filter({ hasText: '+$32.8' }).waitFor()
    await page.locator('[data-tab="trades"]').click()
    await page.getByTestId('tl-row').nth(5).waitFor()
    const trades = await page.getByTestId('tl-row').evaluateAll((rows) =>
      rows.map((r) => [r.querySelector('td[data-col="volume"]')?.textContent.trim(), r.querySelector('td[data-col="pl"]')?.textContent.trim()]),
    )
    assert.equal(trades.length, 6)
    const net = trades.reduce((sum, [, pl]) => sum + Number(pl.replace(/[^0-9.-]/g, '')), 0)
    assert.equal(Math.round(net * 100) / 100, 32.8, JSON.stringify(trades))
    assert.deepEqual(trades.map(([volume]) => Number(volume)).sort(), [0.04, 0.05, 0.05, 0.06, 0.1, 0.2])
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

// The reversal report of another expert with other deals: the rows between its balance deal and
// its totals replaced.
// The reversal fixture with other deal rows, and the summary figures those rows give (a report whose
// summary disagrees with its deals is refused as cut).
function withDeals(expert, rows, { net, trades }) {
  const text = readFileSync(join(fixtures, 'mt5-reversal-en.html'), 'utf8')
    .replace('<b>Turnabout</b>', `<b>${expert}</b>`)
    .replace(/(Total Net Profit:<\/td><td nowrap><b>)[^<]*/, `$1${net}`)
    .replace(/(Total Trades:<\/td><td nowrap><b>)[^<]*/, `$1${trades}`)
  const first = text.indexOf('<tr><td>2024.05.06 09:00:00</td>')
  const totals = text.indexOf('<tr><td colspan="8"></td>')
  const cells = (r) => `<tr>${r.map((c) => `<td>${c}</td>`).join('')}</tr>\n`
  return text.slice(0, first) + rows.map(cells).join('') + text.slice(totals)
}

test('an in/out deal with nothing open opens a short that a later out closes, one trade in the list and the trade list', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    const text = withDeals('Flat turn', [
      ['2024.05.06 09:00:00', 2, 'EURUSD', 'sell', 'in/out', '0.10', '1.07000', 2, '-0.50', '0.00', '0.00', '999.50', ''],
      ['2024.05.06 13:00:00', 3, 'EURUSD', 'buy', 'out', '0.10', '1.06900', 3, '-0.50', '-0.10', '10.00', '1 008.90', ''],
    ], { net: '8.90', trades: 2 })
    await importReports(page, [writeReport(serve, 'Flat turn', text)])
    await row(page, 'Flat turn').locator('td[data-col="pl"]').filter({ hasText: '8.90' }).waitFor()
    await row(page, 'Flat turn').locator('td[data-col="tr"]').filter({ hasText: /^\s*1\s*$/ }).waitFor()

    await page.getByTestId('report-name').getByText('Flat turn', { exact: true }).click()
    await page.locator('[data-tab="trades"]').click()
    await page.getByTestId('tl-row').first().waitFor()
    const cells = ['type', 'volume', 'openTime', 'closeTime', 'pl']
    const trades = await page.getByTestId('tl-row').evaluateAll(
      (rows, keys) => rows.map((r) => keys.map((k) => r.querySelector(`td[data-col="${k}"]`)?.textContent.trim())),
      cells,
    )
    assert.equal(trades.length, 1, JSON.stringify(trades))
    const [[type, volume, open, close, pl]] = trades
    assert.deepEqual([type, Number(volume), open, close], ['Short', 0.1, '2024-05-06 09:00', '2024-05-06 13:00'])
    assert.equal(Number(pl.replace(/[^0-9.-]/g, '')), 8.9, pl)
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('an import of tables nested a hundred thousand deep is refused at once and the page stays live', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    const depth = 100_000
    const nested = '<table><tr><td>'.repeat(depth) + 'x' + '</td></tr></table>'.repeat(depth)
    const deep = writeReport(serve, 'Deep', `<html><body>${nested}</body></html>`)
    const fine = writeReport(serve, 'Turnabout', readFileSync(join(fixtures, 'mt5-reversal-en.html')))
    await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
    await page.getByTestId('import-html').click()
    const dialog = page.locator('[data-lrv-dialog="open"]')
    await dialog.waitFor()
    await dialog.locator('[data-lrv-dialog-input]').fill([deep, fine].join('\n'))
    await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
    const status = page.getByTestId('bts-status-line')
    await status.filter({ hasText: 'Deep.html: tables nested deeper than 64 levels' }).waitFor({ timeout: 30000 })
    await status.filter({ hasText: 'Imported: 1' }).waitFor()
    await row(page, 'Turnabout').waitFor()
    assert.equal(await row(page, 'Deep').count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

// The trade list's rows as [type, volume, open time, open price, close time, close price, P/L].
async function tradeRows(page, count) {
  await page.locator('[data-tab="trades"]').click()
  await page.getByTestId('tl-row').nth(count - 1).waitFor()
  const cols = ['type', 'volume', 'openTime', 'openPrice', 'closeTime', 'closePrice', 'pl']
  return page.getByTestId('tl-row').evaluateAll(
    (rows, keys) => rows.map((r) => keys.map((k) => r.querySelector(`td[data-col="${k}"]`)?.textContent.trim())),
    cols,
  )
}

test('a report with a Close By and a report closed youngest first measure as the terminal closed them', async () => {
  const serve = await startServe()
  const context = await browser.newContext({ viewport: { width: 1500, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    await importReports(page, [
      writeReport(serve, 'Counterweight', readFileSync(join(fixtures, 'mt5-closeby-en.html'))),
      writeReport(serve, 'Twinlegs', readFileSync(join(fixtures, 'mt5-hedging-en.html'))),
    ])
    // 1 000.00 to 1 028.00 in three trades; 1 000.00 to 1 027.00 in two
    await row(page, 'Counterweight').locator('td[data-col="pl"]').filter({ hasText: '28.00' }).waitFor()
    await row(page, 'Counterweight').locator('td[data-col="tr"]').filter({ hasText: '3' }).waitFor()
    await row(page, 'Twinlegs').locator('td[data-col="pl"]').filter({ hasText: '27.00' }).waitFor()

    await page.getByTestId('report-name').getByText('Counterweight', { exact: true }).click()
    const closeBy = await tradeRows(page, 3)
    assert.deepEqual(
      closeBy.map((r) => [r[0], Number(r[6].replace(/[^0-9.-]/g, ''))]).sort((a, b) => a[1] - b[1]),
      [
        ['Short', -0.5],
        ['Long', 9],
        ['Long', 19.5],
      ],
    )

    await page.getByTestId('dash-back').click()
    await page.getByTestId('report-name').getByText('Twinlegs', { exact: true }).click()
    const twin = await tradeRows(page, 2)
    assert.deepEqual(
      twin.map((r) => [r[1], r[3], r[5], r[6]].map((v) => Number(v.replace(/[^0-9.-]/g, '')))).sort((a, b) => a[0] - b[0]),
      [
        [0.1, 1.07, 1.069, -11],
        [0.2, 1.071, 1.073, 38],
      ],
      JSON.stringify(twin),
    )
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})
