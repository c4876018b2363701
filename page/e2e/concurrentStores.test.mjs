// Two pages of one run on one library: a large report imported by each at the same time is stored
// with its own deals only; a backtest that one page deleted opens on the other as gone, with the way
// back.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp, sectionButton, sqlExecute, sqlSelect } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

let serve
let browser

before(async () => {
  serve = await startServe()
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  await serve?.stop()
})

test('two pages storing reports at once keep their deals apart', { timeout: 240_000 }, async () => {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  // Several staging parts each, so that the two stores interleave.
  const reports = [
    { expert: 'Alpha', trades: syntheticTrades(4000).map((t) => ({ ...t, comment: 'alpha' })) },
    { expert: 'Gamma', trades: syntheticTrades(3000).map((t) => ({ ...t, comment: 'gamma' })) },
  ]
  const paths = reports.map(({ expert, trades }) => {
    const path = join(dir, `${expert}.html`)
    writeFileSync(path, syntheticReport(trades, { expert }))
    return path
  })
  const pages = await Promise.all(reports.map(() => openApp(browser, serve)))
  await Promise.all(pages.map(({ page }, i) => importReports(page, [paths[i]], { timeout: 180_000 })))

  const rows = await sqlSelect(
    pages[0].page,
    'SELECT r.expert, d.comment, COUNT(*) AS n FROM deals d JOIN reports r ON r.id = d.report_id ' +
      'GROUP BY r.expert, d.comment ORDER BY r.expert, d.comment',
  )
  // The deposit, then for each trade an opening deal with the trade's comment and a closing deal.
  assert.deepEqual(rows, [
    { expert: 'Alpha', comment: null, n: 1 },
    { expert: 'Alpha', comment: 'alpha', n: 4000 },
    { expert: 'Alpha', comment: 'close', n: 4000 },
    { expert: 'Gamma', comment: null, n: 1 },
    { expert: 'Gamma', comment: 'close', n: 3000 },
    { expert: 'Gamma', comment: 'gamma', n: 3000 },
  ])
  for (const { errors } of pages) assert.deepEqual(errors, [])
})

function writeReport(name, trades) {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, `${name}.html`)
  writeFileSync(path, syntheticReport(syntheticTrades(trades), { expert: name }))
  return path
}

test('a backtest deleted by another page opens from a stale list as gone, with the way back', { timeout: 120_000 }, async () => {
  const a = await openApp(browser, serve)
  await importReports(a.page, [writeReport('Gone run', 20)])
  const b = await openApp(browser, serve)
  await sectionButton(b.page, 'backtests').click()
  const row = b.page.getByTestId('report-name').getByText('Gone run', { exact: true })
  await row.waitFor()
  const [{ id }] = await sqlSelect(a.page, "SELECT id FROM reports WHERE name = 'Gone run'")
  await sqlExecute(a.page, 'DELETE FROM reports WHERE id = $1', [id])
  await row.click()
  await b.page.getByTestId('dash-error').filter({ hasText: `Report #${id} not found` }).waitFor({ timeout: 15_000 })
  assert.equal(await b.page.getByTestId('ov-net').count(), 0)
  await b.page.getByTestId('dash-back').click()
  await b.page.getByTestId('import-html').waitFor({ timeout: 15_000 })
  for (const { errors } of [a, b]) assert.deepEqual(errors, [])
  await Promise.all([a.page.close(), b.page.close()])
})
