// Every table that sorts or selects does so from the keyboard, as the bottom list does: its sort
// headings are buttons in cells that carry aria-sort, and its rows are tab stops chosen by Enter and
// Space. The optimizer's variants, the List of trades and the Backtests page's table.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { openBacktest, sectionButton, startWithReports } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

const all = syntheticTrades(40)
let start
let page

before(async () => {
  mkdirSync(shots, { recursive: true })
  start = await startWithReports({
    viewport: { width: 1360, height: 1000 },
    reports: {
      'Keys A': syntheticReport(all.filter((_, k) => k % 2 === 0), { expert: 'Keys A' }),
      'Keys B': syntheticReport(all.filter((_, k) => k % 2 === 1), { expert: 'Keys B' }),
      'Keys C': syntheticReport(all, { expert: 'Keys C' }),
    },
  })
  page = start.page
})

after(async () => {
  await start?.stop()
})

const focused = () => page.evaluate(() => document.activeElement?.dataset?.testid ?? document.activeElement?.tagName)

// Presses Enter, then Space, on the heading's button, reading the cell's aria-sort after each.
async function sortsByKeys(head) {
  const button = head.locator('button')
  assert.equal(await button.count(), 1, 'the heading holds one button')
  const seen = [await head.getAttribute('aria-sort')]
  await button.focus()
  for (const key of ['Enter', 'Space']) {
    const was = seen.at(-1)
    await page.keyboard.press(key)
    await page.waitForFunction(
      ([el, before]) => el.getAttribute('aria-sort') !== before,
      [await head.elementHandle(), was],
    )
    seen.push(await head.getAttribute('aria-sort'))
  }
  return seen
}

test('the optimizer\'s variants are chosen and sorted from the keyboard', async () => {
  // every variant found is kept, so that there are rows to choose
  await page.evaluate(() => localStorage.setItem('lrv.opt.topN', 'all'))
  await sectionButton(page, 'optimizer').click()
  await page.getByTestId('opt-report').first().waitFor()
  for (const name of ['Keys A', 'Keys B', 'Keys C'])
    await page
      .getByTestId('opt-report')
      .filter({ has: page.getByTestId('opt-report-name').getByText(name, { exact: true }) })
      .getByTestId('opt-report-check')
      .check()
  await page.getByTestId('opt-run').click()
  await page.getByTestId('opt-variants').waitFor({ timeout: 60000 })
  await page.waitForFunction(() => !document.querySelector('[data-testid="opt-stop"]'))
  assert.ok((await page.getByTestId('opt-variant').count()) >= 3)

  const net = page.locator('[data-testid="opt-col"][data-col="net"]')
  assert.deepEqual(await sortsByKeys(net), [null, 'descending', 'ascending'])
  assert.equal(await page.locator('[data-testid="opt-col"][aria-sort]').count(), 1, 'one heading tells the order')
  const rank = page.locator('[data-testid="opt-col"][data-col="rank"]')
  await rank.locator('button').focus()
  await page.keyboard.press('Enter')
  await page.waitForFunction(() => document.querySelector('[data-testid="opt-col"][data-col="rank"]')?.hasAttribute('aria-sort'))

  for (const [rankOf, key] of [
    [2, 'Enter'],
    [3, 'Space'],
  ]) {
    const row = page.locator(`[data-testid="opt-variant"][data-rank="${rankOf}"]`)
    await row.focus()
    assert.equal(await focused(), 'opt-variant', 'the row is a tab stop')
    await page.keyboard.press(key)
    await page.getByTestId('opt-result-title').filter({ hasText: `Variant ${rankOf}` }).waitFor()
    assert.equal(await row.getAttribute('aria-current'), 'true')
  }
  // Tab walks from the headings into the rows
  await rank.locator('button').focus()
  let reached = false
  for (let i = 0; i < 20 && !reached; i++) {
    await page.keyboard.press('Tab')
    reached = (await focused()) === 'opt-variant'
  }
  assert.ok(reached, 'Tab reaches the variant rows')
  await page.screenshot({ path: join(shots, 'keys-optimizer-variants-dark.png') })
})

test('the List of trades sorts by each of its headings from the keyboard', async () => {
  await openBacktest(page, 'Keys C')
  await page.locator('[data-tab="trades"]').click()
  await page.getByTestId('tl-total').filter({ hasText: '40 trades' }).waitFor()
  const heads = page.locator('[data-testid="tl-table"] th')
  const count = await heads.count()
  assert.equal(count, 11)
  assert.equal(await page.getByTestId('tl-table').getByTestId('tl-sort').count(), 11, 'each heading is a button')
  assert.equal(await page.locator('[data-testid="tl-table"] th[data-col="idx"]').getAttribute('aria-sort'), 'ascending')
  const pl = page.locator('[data-testid="tl-table"] th[data-col="pl"]')
  assert.deepEqual(await sortsByKeys(pl), [null, 'ascending', 'descending'])
  const profits = all.map((t) => t.profit)
  const first = (await page.locator('[data-testid="tl-row"] td[data-col="pl"]').first().textContent()).trim()
  assert.equal(first, Math.max(...profits).toFixed(2))
  for (let i = 0; i < count; i++) {
    const head = heads.nth(i)
    if ((await head.getAttribute('aria-sort')) !== null) continue
    await head.locator('button').focus()
    await page.keyboard.press('Enter')
    await page.waitForFunction((el) => el.getAttribute('aria-sort') === 'ascending', await head.elementHandle())
  }
  await page.screenshot({ path: join(shots, 'keys-trades-headings-dark.png') })
})

test('the Backtests page\'s table sorts from the keyboard', async () => {
  await sectionButton(page, 'backtests').click()
  const heads = page.getByTestId('lt-head')
  await heads.first().waitFor()
  const sortable = page.getByTestId('lt-sort')
  assert.ok((await sortable.count()) > 3)
  const name = page.locator('[data-testid="lt-head"]').filter({ has: sortable }).first()
  const seen = await sortsByKeys(name)
  assert.ok(seen.slice(1).every((s) => s === 'ascending' || s === 'descending'), seen.join())
  assert.notEqual(seen[1], seen[2])
})
