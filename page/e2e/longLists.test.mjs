// The list pages at 1024×768 (and a wide window where names need room) in English and Russian,
// both themes: the group blocks scroll sideways together with their heads in view, a long list
// draws only the rows near the screen, names use the room the table has, a search that matches
// nothing says so, an import shows its reports as they are stored, the settings tabs hold still.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { LANGS, freePort, importReports, openApp, setStored, sqlExecute, sqlSelect, steady, themeShots } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const EMPTY = { en: 'no backtests', ru: 'нет бэктестов' }
const LONG_NAME = 'Gold breakout London session, trailing stop'
const COPIES = 400

let serve
let browser
let context
let page
let errors
let dir

function section(name) {
  return page.getByTestId('topnav').locator(`[data-section="${name}"]`)
}

async function showBacktests() {
  await section('portfolios').click()
  await section('backtests').click()
  await page.getByTestId('report-name').first().waitFor()
}

const headOf = (group) => page.locator(`section.btp-block[data-group="${group}"] [data-testid="group-name"]`)
const columnsOf = (group) =>
  page
    .locator(`section.btp-block[data-group="${group}"] thead th`)
    .evaluateAll((cells) => cells.map((c) => Math.round(c.getBoundingClientRect().x)))

before(async () => {
  mkdirSync(shots, { recursive: true })
  serve = await startServe({}, { port: await freePort() })
  browser = await launchBrowser()
  context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
  ;({ page, errors } = await openApp(context, serve))
  dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, `${LONG_NAME}.html`), syntheticReport(syntheticTrades(40)))
  writeFileSync(join(dir, 'Scalper.html'), syntheticReport(syntheticTrades(20)))
  writeFileSync(join(dir, 'Swing.html'), syntheticReport(syntheticTrades(30)))
  await importReports(page, [LONG_NAME, 'Scalper', 'Swing'].map((n) => join(dir, `${n}.html`)))
  await sqlExecute(page, 'INSERT INTO report_groups (name) VALUES ($1), ($2)', ['Fast', 'Slow'])
  const groups = await sqlSelect(page, 'SELECT id, name FROM report_groups')
  const reports = await sqlSelect(page, 'SELECT id, name FROM reports')
  const idOf = (rows, name) => rows.find((r) => r.name === name).id
  await sqlExecute(page, 'UPDATE reports SET group_id = $1 WHERE id = $2', [idOf(groups, 'Fast'), idOf(reports, 'Scalper')])
  await sqlExecute(page, 'UPDATE reports SET group_id = $1 WHERE id = $2', [idOf(groups, 'Slow'), idOf(reports, 'Swing')])
})

after(async () => {
  await context?.close()
  await browser?.close()
  await serve?.stop()
})

test('the group blocks scroll sideways together, their heads in view and their columns under one another', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang })
    await showBacktests()
    const scroller = page.getByTestId('bts-blocks')
    const width = await scroller.evaluate((el) => [el.scrollWidth, el.clientWidth])
    const before = { head: await headOf('Slow').boundingBox(), cols: await columnsOf('Slow') }
    assert.deepEqual(await columnsOf('Fast'), before.cols, `${lang}: the groups line up`)
    assert.deepEqual(await columnsOf(''), before.cols, `${lang}: the ungrouped block lines up`)
    await themeShots(page, join(shots, `lists-groups-${lang}`))
    if (width[0] > width[1]) {
      await scroller.evaluate((el) => (el.scrollLeft = el.scrollWidth))
      const shift = width[0] - width[1]
      const head = await headOf('Slow').boundingBox()
      assert.ok(Math.abs(head.x - before.head.x) <= 1, `${lang}: the group's name stays in place`)
      assert.ok(await page.locator('section.btp-block[data-group="Slow"] [data-testid="group-rename"]').isVisible())
      const after = await columnsOf('Slow')
      assert.deepEqual(await columnsOf('Fast'), after, `${lang}: the groups still line up`)
      assert.ok(Math.abs(after[1] - (before.cols[1] - shift)) <= 1, `${lang}: the columns moved together`)
      await themeShots(page, join(shots, `lists-groups-scrolled-${lang}`))
      await scroller.evaluate((el) => (el.scrollLeft = 0))
    }
  }
  assert.deepEqual(errors, [])
})

test('a search that matches nothing shows the list’s empty text, not a blank area', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang })
    await showBacktests()
    await page.getByTestId('bts-search').fill('no such strategy')
    const none = page.getByTestId('bts-none-shown')
    await none.waitFor()
    assert.equal((await none.textContent()).trim(), EMPTY[lang])
    assert.equal(await page.getByTestId('report-name').count(), 0)
    await themeShots(page, join(shots, `lists-search-miss-${lang}`))
    await section('portfolios').click()
  }
})

test('names take the room of a wide table', async () => {
  await page.setViewportSize({ width: 1440, height: 900 })
  try {
    for (const lang of LANGS) {
      await setStored(page, { 'lrv.lang': lang })
      await showBacktests()
      const name = page.getByTestId('report-name').getByText(LONG_NAME, { exact: true })
      assert.ok(await name.evaluate((el) => el.scrollWidth <= el.clientWidth), `${lang}: "${LONG_NAME}" is shown whole`)
      await themeShots(page, join(shots, `lists-wide-${lang}`))

      await section('settings').click()
      const tab = page.getByTestId('settings-tab-general')
      const at = await tab.boundingBox()
      await page.getByTestId('settings-tab-duka').click()
      await page.getByTestId('settings-duka').waitFor({ state: 'visible' })
      const then = await steady(() => tab.boundingBox())
      assert.ok(Math.abs(then.x - at.x) <= 1, `${lang}: the settings tabs stay in place (${at.x} → ${then.x})`)
      await page.getByTestId('settings-tab-general').click()
    }
  } finally {
    await page.setViewportSize({ width: 1024, height: 768 })
  }
})

test('the correlation matrix shows strategy names in full where its card has room', async () => {
  const strategies = ['Gold breakout London session', 'Asian range fade overnight']
  const trades = syntheticTrades(60).map((t, k) => ({ ...t, symbol: 'XAUUSD', comment: strategies[k % 2] }))
  writeFileSync(join(dir, 'Two strategies.html'), syntheticReport(trades))
  await setStored(page, { 'lrv.lang': 'en' })
  await importReports(page, [join(dir, 'Two strategies.html')])
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang })
    await section('backtests').click()
    await page.getByTestId('report-name').getByText('Two strategies', { exact: true }).click()
    await page.locator('[data-tab="corr"]').click()
    const names = page.getByTestId('corr-row-name')
    await names.first().waitFor()
    assert.deepEqual((await names.allTextContents()).map((n) => n.trim()).sort(), [...strategies].sort())
    for (const el of await names.all()) assert.ok(await el.evaluate((e) => e.scrollWidth <= e.clientWidth), `${lang}: a name is shown whole`)
    await themeShots(page, join(shots, `lists-correlation-${lang}`))
    await page.getByTestId('dash-back').click()
  }
})

test('an import lists its reports as they are stored and never shows the empty library', async () => {
  await setStored(page, { 'lrv.lang': 'en' })
  await sqlExecute(page, 'DELETE FROM reports')
  const names = ['Batch one', 'Batch two', 'Batch three', 'Batch four']
  for (const n of names) writeFileSync(join(dir, `${n}.html`), syntheticReport(syntheticTrades(2500)))
  await showBacktests().catch(() => undefined)
  await page.getByTestId('bts-empty').waitFor()
  await page.getByTestId('import-html').click()
  const dialog = page.locator('[data-lrv-dialog="open"]')
  await dialog.waitFor()
  await dialog.locator('[data-lrv-dialog-input]').fill(names.map((n) => join(dir, `${n}.html`)).join('\n'))
  await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
  await page.getByTestId('import-progress').waitFor()
  // the keyboard, back on the import's button from the dialog, is held by the progress bar meanwhile
  await page.waitForFunction(() => document.activeElement?.dataset.testid === 'import-progress')
  let emptySeen = false
  let rowsWhileRunning = 0
  while (await page.getByTestId('import-progress').isVisible()) {
    if (await page.getByTestId('bts-empty').isVisible()) emptySeen = true
    rowsWhileRunning = Math.max(rowsWhileRunning, await page.getByTestId('report-name').count())
    await page.waitForTimeout(50)
  }
  await page.getByTestId('bts-status-line').filter({ hasText: `Imported: ${names.length}` }).waitFor()
  await page.waitForFunction(() => document.activeElement?.dataset.testid === 'import-html')
  assert.equal(emptySeen, false, 'the empty library never shows while the import runs')
  assert.ok(rowsWhileRunning >= 1, 'the first reports are listed while the import still runs')
  await page.getByTestId('bts-count').filter({ hasText: new RegExp(`^${names.length} backtests`) }).waitFor()
})

test('a list of hundreds draws only the rows near the screen and the others as it scrolls', async () => {
  const [{ id }] = await sqlSelect(page, 'SELECT id FROM reports ORDER BY id LIMIT 1')
  const cols = Object.keys((await sqlSelect(page, 'SELECT * FROM reports WHERE id = $1', [id]))[0]).filter((c) => c !== 'id')
  const list = cols.join(', ')
  // each copy older than the one before, so the oldest is drawn last
  const values = cols.map((c) => (c === 'created_at' ? 'created_at - $2' : c)).join(', ')
  for (let k = 1; k <= COPIES; k++) await sqlExecute(page, `INSERT INTO reports (${list}) SELECT ${values} FROM reports WHERE id = $1`, [id, k * 1000])
  const total = (await sqlSelect(page, 'SELECT COUNT(*) AS n FROM reports'))[0].n
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang })
    await showBacktests()
    const drawn = await page.locator('tr[data-report-id]').count()
    assert.ok(drawn > 10 && drawn < total / 2, `${lang}: ${drawn} of ${total} rows drawn`)
    const lastId = (await sqlSelect(page, 'SELECT id FROM reports ORDER BY created_at LIMIT 1'))[0].id
    assert.equal(await page.locator(`tr[data-report-id="${lastId}"]`).count(), 0)
    await page.evaluate(() => {
      window.scrollTo(0, document.documentElement.scrollHeight)
      for (const el of document.querySelectorAll('main')) el.scrollTop = el.scrollHeight
    })
    await page.locator(`tr[data-report-id="${lastId}"]`).waitFor()
    await page.locator(`tr[data-report-id="${lastId}"] input[type="checkbox"]`).check()
    await page.getByTestId('bts-bulk').waitFor()
    await themeShots(page, join(shots, `lists-long-end-${lang}`))
    await page.getByTestId('bts-clear').click()
  }
  assert.deepEqual(errors, [])
})
