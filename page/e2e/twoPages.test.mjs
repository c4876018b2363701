// Two pages of one run on one library: a backtest that one page deleted opens on the other as gone,
// with the way back; what a page closed during an import staged is cleared by another page's store.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp, sectionButton, settled, sqlExecute, sqlSelect } from './pageSteps.mjs'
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

test('what a page closed during an import staged is cleared by the next store of another page', { timeout: 180_000 }, async () => {
  const big = writeReport('Staged run', 3000)
  const small = writeReport('Kept run', 5)
  const a = await openApp(browser, serve)
  const b = await openApp(browser, serve)
  // The move of page A's staged deals into place never reaches the core: the page is closed first.
  let held = false
  await a.page.route(
    (url) => url.pathname === `/ipc/${encodeURIComponent('plugin:sql|batch')}`,
    (route) => {
      if (route.request().postData()?.includes('INSERT INTO reports')) held = true
      else return route.continue()
    },
  )
  await sectionButton(a.page, 'backtests').click()
  await a.page.getByTestId('import-html').click()
  const dialog = a.page.locator('[data-lrv-dialog="open"]')
  await dialog.waitFor()
  await dialog.locator('[data-lrv-dialog-input]').fill(big)
  await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
  assert.equal(await settled(async () => held, true, 120_000), true, "page A's final move of its staged deals")
  const staged = async () => (await sqlSelect(b.page, 'SELECT COUNT(*) AS n FROM temp.staged_deals'))[0].n
  assert.equal(await staged(), 6001)
  await a.page.close()

  await importReports(b.page, [small])
  assert.equal(await staged(), 0)
  assert.deepEqual(await sqlSelect(b.page, "SELECT name FROM reports WHERE name IN ('Staged run', 'Kept run')"), [
    { name: 'Kept run' },
  ])
  assert.deepEqual(b.errors, [])
  await b.page.close()
})
