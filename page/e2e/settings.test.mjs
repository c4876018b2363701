// The settings page over the real core: the Dukascopy tab's folder, size, scan, export defaults and
// clearing, and the Interface tab's language, style, theme and list layout.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog as answerPageDialog, openApp, themeShots } from './pageSteps.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

let serve
let browser
let page
let cache
let errors

// Cache files as the core writes them: a 4-byte record count, then the records.
function cacheFile(path, records, size) {
  mkdirSync(dirname(path), { recursive: true })
  const bytes = Buffer.alloc(4 + records * size)
  bytes.writeUInt32LE(records, 0)
  writeFileSync(path, bytes)
}

function fillCache() {
  cacheFile(join(cache, 'EURUSD', '2024', '02', '04', '10.fxtick'), 1, 28)
  cacheFile(join(cache, 'EURUSD', '2024', '02', '04', '11.fxtick'), 1, 28)
  cacheFile(join(cache, 'EURUSD', '2024', '02', '04_min1.lrv1'), 1, 40)
  cacheFile(join(cache, 'XAUUSD', '2024', '02', '05', '09.fxtick'), 1, 28)
}

const answerDialog = (kind, answer, input) => answerPageDialog(page, kind, answer, input)

const stored = (key) => page.evaluate((k) => localStorage.getItem(k), key)

async function openSettings(tab) {
  await page.locator('.topnav [data-section="settings"]').click()
  await page.getByTestId(`settings-tab-${tab}`).click()
}

const screenshot = (name) => themeShots(page, join(shots, `settings-${name}`))

before(async () => {
  mkdirSync(shots, { recursive: true })
  serve = await startServe()
  cache = join(serve.home, 'Documents', 'History')
  fillCache()
  browser = await launchBrowser()
  ;({ page, errors } = await openApp(browser, serve, { viewport: { width: 1300, height: 860 } }))
})

after(async () => {
  await browser?.close()
  await serve?.stop()
})

test('the page shows its four tabs, General first', async () => {
  await page.locator('.topnav [data-section="settings"]').click()
  const tabs = page.locator('[data-testid^="settings-tab-"]')
  assert.deepEqual((await tabs.allTextContents()).map((s) => s.trim()), ['General', 'Interface', 'Dukascopy', 'Claude Code'])
  assert.equal(await page.getByTestId('settings-tab-general').getAttribute('aria-selected'), 'true')
  // only the tab of the moment is shown
  assert.equal(await page.getByTestId('settings-general').evaluate((e) => e.style.display), '')
  assert.equal(await page.getByTestId('settings-duka').isVisible(), false)
  assert.equal(await page.getByTestId('settings-interface').isVisible(), false)
})

test('the Dukascopy tab sets the folder, shows its size, scans and keeps the export defaults', async () => {
  await openSettings('duka')
  assert.equal(await page.getByTestId('duka-size').textContent(), '—')
  assert.equal(await page.getByTestId('duka-scan').isDisabled(), true)
  assert.equal(await page.getByTestId('duka-clear-all').isDisabled(), true)
  assert.equal(await page.getByTestId('duka-gmt').locator('option:checked').textContent(), 'GMT+2')
  assert.equal(await page.getByTestId('duka-dst').locator('option:checked').textContent(), 'USA (US)')
  const offsets = await page.getByTestId('duka-gmt').locator('option').allTextContents()
  assert.equal(offsets.length, 27)
  assert.deepEqual([offsets[0], offsets[12], offsets[26]], ['GMT-12', 'GMT+0', 'GMT+14'])

  await page.getByTestId('duka-choose').click()
  await answerDialog('open', 'cancel')
  assert.equal(await page.getByTestId('duka-dir').inputValue(), '')
  await page.getByTestId('duka-choose').click()
  await answerDialog('open', 'ok', cache)
  // the field takes the folder once the page has its answer, a turn after the dialog went
  await page.waitForFunction((want) => document.querySelector('[data-testid="duka-dir"]')?.value === want, cache)
  assert.equal(await stored('lrv.duka.dir'), cache)
  // 3 tick files of 32 bytes and one M1 file of 44
  await page.getByTestId('duka-size').filter({ hasText: '0.1 KB' }).waitFor()

  await page.getByTestId('duka-gmt').selectOption('-3')
  await page.getByTestId('duka-dst').selectOption('eu')
  await page.getByTestId('duka-threads').fill('4')
  assert.deepEqual([await stored('lrv.duka.gmt'), await stored('lrv.duka.dst'), await stored('lrv.duka.threads')], ['-3', 'eu', '4'])
  await page.getByTestId('duka-threads').fill('')
  assert.equal(await stored('lrv.duka.threads'), '')
  await page.getByTestId('duka-threads').fill('2')

  await page.getByTestId('duka-scan').click()
  const rows = page.getByTestId('scan-row')
  await rows.first().waitFor()
  assert.deepEqual(await rows.evaluateAll((r) => r.map((e) => e.dataset.feed)), ['EURUSD', 'XAUUSD'])
  const eurusd = rows.first()
  assert.deepEqual(
    [await eurusd.getByTestId('scan-m1').textContent(), await eurusd.getByTestId('scan-ticks').textContent(), await eurusd.getByTestId('scan-size').textContent()],
    ['1', '2', '0 KB'],
  )
  assert.equal(await page.getByTestId('scan-hint').textContent(), 'Symbols found: 2. Coverage will appear in the loader for known symbols.')
  await screenshot('duka')

  // the history page starts its CSV dialog from these defaults
  await page.locator('.topnav [data-section="duka"]').click()
  await page.locator('[data-symbol="EURUSD"] [data-testid="row-csv"]:not([disabled])').waitFor()
  await page.locator('[data-symbol="EURUSD"] [data-testid="row-csv"]').click()
  assert.equal(await page.getByTestId('csv-gmt').inputValue(), '-3')
  assert.equal(await page.getByTestId('csv-dst').inputValue(), 'eu')
  await page.getByTestId('csv-dialog').getByTestId('dialog-cancel').click()
})

test('clearing all history asks first, keeps other folders, empties the cache and says so', async () => {
  mkdirSync(join(cache, 'notes'), { recursive: true })
  writeFileSync(join(cache, 'notes', 'readme.txt'), 'mine')
  await openSettings('duka')
  await page.getByTestId('duka-clear-all').click()
  assert.equal(await answerDialog('confirm', 'no'), 'Delete ALL downloaded Dukascopy history? This cannot be undone.')
  assert.ok(existsSync(join(cache, 'EURUSD')))
  await page.getByTestId('duka-clear-all').click()
  await answerDialog('confirm', 'yes')
  // the message says what went and which folders stayed
  assert.equal(await answerDialog('message', 'ok'), 'Files deleted: 4\nFound in folder: notes')
  assert.deepEqual(readdirSync(cache), ['notes'])
  // what is left is the user's own file
  assert.equal(await page.getByTestId('duka-size').textContent(), '0.0 KB')
  await page.getByTestId('duka-scan').click()
  await page.getByTestId('duka-scan-result').filter({ hasText: 'No data found in this folder' }).waitFor()

  await page.getByTestId('duka-default').click()
  const folder = join(serve.home, 'Documents', 'LorvaneStudio', 'DukascopyData')
  await page.getByTestId('duka-dir').and(page.locator(`[value="${folder}"]`)).waitFor()
  assert.ok(existsSync(folder))
  assert.equal(await stored('lrv.duka.dir'), folder)
})

test('the Interface tab switches language, style and theme', async () => {
  await openSettings('interface')
  await page.getByTestId('ui-language').selectOption('de')
  await page.locator('.settings-page h2').filter({ hasText: 'Einstellungen' }).waitFor()
  assert.equal(await stored('lrv.lang'), 'de')
  await page.getByTestId('ui-language').selectOption('en')
  await page.locator('.settings-page h2').filter({ hasText: 'Settings' }).waitFor()

  const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'))
  await page.getByTestId('ui-style-classic').click()
  assert.equal(await theme(), 'classic')
  assert.equal(await page.getByTestId('ui-theme-row').count(), 0)
  await page.screenshot({ path: join(shots, 'settings-interface-classic.png') })
  await page.getByTestId('ui-style-modern').click()
  await page.getByTestId('ui-theme-light').click()
  assert.equal(await theme(), 'light')
  assert.equal(await stored('lrv.theme'), 'light')
  await screenshot('interface')
  await page.getByTestId('ui-theme-dark').click()
  assert.equal(await theme(), 'dark')
})

test('the list layout chosen here moves the list beside an open dashboard', async () => {
  const report = join(serve.home, 'Documents', 'Trend.html')
  copyFileSync(join(here, '..', 'tests', 'fixtures', 'mt5-en.html'), report)
  await page.locator('.topnav .topnav-import').click()
  await answerDialog('open', 'ok', report)
  await page.getByTestId('bts-status').filter({ hasText: 'Imported: 1' }).waitFor()
  await page.locator('tr[data-report-id]').first().waitFor()
  await page.getByTestId('report-name').first().click()
  await page.getByTestId('list-bottom').waitFor()

  await openSettings('interface')
  await page.getByTestId('ui-list-sidebar').click()
  assert.equal(await stored('lrv.bt.listMode'), 'sidebar')
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('list-sidebar').waitFor()

  await openSettings('interface')
  await page.getByTestId('ui-list-hidden').click()
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('list-bar').waitFor()
  assert.deepEqual(errors, [])
})
