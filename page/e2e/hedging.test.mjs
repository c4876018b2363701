// Hedging reports end to end: a Close By report measures to its balance in the list, and a report
// whose second buy closed first lists each trade with the open price that explains its profit.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp } from './pageSteps.mjs'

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

// Serve mode's stand-in dialog picks only in the home folder; the list names a report by its file.
function writeFixture(serve, fixture, name) {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, `${name}.html`)
  writeFileSync(path, readFileSync(join(fixtures, fixture)))
  return path
}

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
    await importReports(page, [writeFixture(serve, 'mt5-closeby-en.html', 'Counterweight'), writeFixture(serve, 'mt5-hedging-en.html', 'Twinlegs')])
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
