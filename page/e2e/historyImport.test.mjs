// The history import dialog over the real core: cached EURUSD from a loopback feed goes into a
// custom symbol of the project's fake terminal, with the terminal check, the script's stages, its
// outcomes, a terminal that goes away, "Abort" and a failing symbol creation.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { processAlive, registerFakeTerminal } from './fakeTerminal.mjs'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog, openApp, themeShots } from './pageSteps.mjs'
import { startLoopbackFeed } from './loopbackFeed.mjs'
import { until } from './waits.mjs'

const shots = join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results')
const utc = (text) => Date.parse(`${text}Z`) / 1000
const ABORTED = 'Import aborted (terminal closed or stalled)'

let home
let feed
let install
let serve
let browser
let page
let baseSettings
let errors

const row = (symbol) => page.locator(`[data-testid="instrument-row"][data-symbol="${symbol}"]`)
const dialog = () => page.getByTestId('mt5-dialog')
const statusLine = () => page.getByTestId('mt5-status')

const answerMessage = () => answerDialog(page, 'message', 'ok')

async function download(symbol, from, to, kind) {
  await row(symbol).getByTestId('row-download').click()
  const d = page.getByTestId('download-dialog')
  await d.getByTestId(`kind-${kind}`).click()
  await d.getByTestId('date-from').fill(from)
  await d.getByTestId('date-to').fill(to)
  await d.getByTestId('add-to-queue').click()
  await d.waitFor({ state: 'detached' })
}

async function openImport() {
  await row('EURUSD').getByTestId('row-mt5').click()
  await dialog().waitFor()
  await page.getByTestId('mt5-terminal').locator('option', { hasText: 'Northwind MT5' }).waitFor({ state: 'attached' })
}

async function closeImport() {
  await dialog().getByTestId('dialog-cancel').click()
  await dialog().waitFor({ state: 'detached' })
}

async function display(testid) {
  return (await page.getByTestId(testid).locator('.tree-picker-display').textContent()).trim()
}

// Every text the status line shows, kept so that a quick succession can be checked afterwards.
async function recordStatuses() {
  await page.evaluate(() => {
    window.__statuses = []
    const seen = () => {
      const text = document.querySelector('[data-testid="mt5-status"]')?.textContent ?? ''
      if (text && window.__statuses.at(-1) !== text) window.__statuses.push(text)
    }
    window.__statusObserver?.disconnect()
    window.__statusObserver = new MutationObserver(seen)
    window.__statusObserver.observe(document.body, { subtree: true, childList: true, characterData: true })
  })
}

const statuses = () => page.evaluate(() => window.__statuses)

async function statusIs(text, timeout = 30000) {
  await statusLine().filter({ hasText: text }).waitFor({ timeout })
  assert.equal(await statusLine().textContent(), text)
}

// The terminal the last import started, ended so that the next one finds none running.
async function endLastTerminal() {
  const pid = install.runs().at(-1)
  if (pid && processAlive(pid)) process.kill(pid, 'SIGKILL')
  await until(() => !pid || !processAlive(pid), `terminal ${pid} to exit`)
}

function storedTicks(symbol) {
  const path = join(install.dir, 'custom', `${symbol}.ticks`)
  return existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : []
}

const screenshot = (name) => themeShots(page, join(shots, `import-${name}`))

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-import-'))
  mkdirSync(shots, { recursive: true })
  const cache = join(home, 'Documents', 'DukaCache')
  mkdirSync(cache, { recursive: true })
  const symbols = join(home, 'symbols.txt')
  writeFileSync(symbols, 'GBPUSD.c;Forex\\Majors\\GBPUSD.c;1\nEURUSD.c;Forex\\Majors\\EURUSD.c;1\nXAUUSD.c;Metals\\XAUUSD.c;0\n')
  baseSettings = { symbols_list: symbols, import_reference: 'EURUSD.c' }
  install = registerFakeTerminal({
    appdata: join(home, 'appdata'),
    installDir: join(home, 'terminals', 'Northwind MT5'),
    id: 'A1B2C3D4E5F60718293A4B5C6D7E8F90',
    accounts: [{ login: '1234567', server: 'FakeBroker-Demo' }],
    settings: baseSettings,
  })
  // a data folder of MetaTrader 5 holds its MQL5 folder from the first start
  mkdirSync(join(install.dataDir, 'MQL5'), { recursive: true })
  feed = await startLoopbackFeed()
  const tick = (ms, bid) => ({ ms, bid, ask: bid + 12 })
  feed.putTicks('EURUSD', utc('2024-03-04T10:00:00'), [tick(500, 108100), tick(61_000, 108110), tick(3_599_000, 108090)])
  feed.putCandles('EURUSD', utc('2024-03-04T00:00:00'), [
    { seconds: 0, open: 108100, close: 108120, low: 108090, high: 108130 },
    { seconds: 60, open: 108120, close: 108150, low: 108110, high: 108160 },
  ])
  serve = await startServe({ LRV_FEED_URL: feed.url }, { home })
  browser = await launchBrowser()
  ;({ page, errors } = await openApp(browser, serve, { viewport: { width: 1280, height: 900 } }))
  await page.evaluate((dir) => localStorage.setItem('lrv.duka.dir', dir), cache)
  await page.locator('.topnav [data-section="duka"]').click()
  await page.getByTestId('instrument-table').waitFor()
  assert.equal(await row('EURUSD').getByTestId('row-mt5').isDisabled(), true)
  await download('EURUSD', '2024-03-04', '2024-03-04', 'ticks')
  await download('EURUSD', '2024-03-04', '2024-03-04', 'm1')
  await row('EURUSD').getByTestId('cell-m1').filter({ hasText: '2024-03-04 — 2024-03-04' }).waitFor({ timeout: 30000 })
  await row('EURUSD').getByTestId('cell-ticks').filter({ hasText: '2024-03-04 — 2024-03-04' }).waitFor({ timeout: 30000 })
})

after(async () => {
  await browser?.close()
  await serve?.stop()
  await feed?.stop()
  for (const pid of install?.runs() ?? []) if (processAlive(pid)) process.kill(pid, 'SIGKILL')
  if (home) rmSync(home, { recursive: true, force: true })
  assert.deepEqual(errors, [])
})

test('MT5 on the row opens the dialog with the terminal, its accounts and, after ↻, the broker reference', async () => {
  await openImport()
  assert.equal(await dialog().locator('.modal-title').textContent(), 'Export to MetaTrader 5')
  assert.equal(await dialog().locator('.duka-dialog-sub').textContent(), 'EURUSD → EURUSD.lrv')
  assert.deepEqual(await page.getByTestId('mt5-terminal').locator('option').allTextContents(), ['Northwind MT5'])
  // the dialog settles its terminal once its own discovery has answered
  await page.waitForFunction((dir) => localStorage.getItem('lrv.duka.mt5term') === dir, install.dataDir)
  assert.equal(await display('mt5-account'), "Terminal's current account")
  await page.getByTestId('mt5-account').getByTestId('tree-picker-button').click()
  const drop = page.getByTestId('tree-picker-drop')
  await drop.locator('[data-path="FakeBroker-Demo"]').click()
  assert.deepEqual((await drop.locator('.tree-picker-row').allTextContents()).map((t) => t.trim()), [
    "Terminal's current account",
    '▾FakeBroker-Demo',
    '1234567',
  ])
  await drop.getByTestId('tree-picker-top').click()
  assert.equal(await page.getByTestId('mt5-instrument-digits').textContent(), 'EURUSD: 5')
  // with no digits stored the field starts at the instrument's own
  assert.equal(await page.getByTestId('mt5-digits').inputValue(), '5')
  assert.equal(await page.getByTestId('mt5-kind-m1').getAttribute('class'), 'seg active')
  assert.equal(await page.getByTestId('mt5-from').inputValue(), '2024-03-04')
  assert.equal(await page.getByTestId('mt5-to').inputValue(), '2024-03-04')

  assert.equal(await display('mt5-reference'), 'EURUSD')
  await page.getByTestId('mt5-refresh-symbols').click()
  await page.waitForFunction(() => document.querySelector('[data-testid="mt5-reference"] .tree-picker-display')?.textContent?.trim() === 'EURUSD.c', null, { timeout: 30000 })
  // the dialog held the keyboard while the export ran, and gave it back to ↻
  await focusReaches('mt5-refresh-symbols')
  assert.match(install.runConfig(install.runs().at(-1)), /Script=LRV\\LrvExportSymbols/)
  await page.getByTestId('mt5-reference').getByTestId('tree-picker-button').click()
  assert.deepEqual((await drop.locator('.tree-picker-row').allTextContents()).map((t) => t.trim()), ['▸Forex', '▸Metals'])
  await page.getByTestId('tree-picker-layer').click({ position: { x: 5, y: 5 } })
  await page.getByTestId('mt5-run').waitFor({ state: 'visible' })
  assert.equal(await page.getByTestId('mt5-run').isDisabled(), false)
  await screenshot('dialog')
})

test('"Export to MT5" runs the script through its stages to "Done" and fills the custom symbol', async () => {
  install.setSettings({ ...baseSettings, import_stage_ms: 1500 })
  await recordStatuses()
  await page.getByTestId('mt5-run').click()
  await page.getByTestId('mt5-abort').waitFor()
  assert.equal(await page.getByTestId('mt5-run').isDisabled(), true)
  await statusLine().filter({ hasText: 'Importing history into MT5… — ' }).waitFor({ timeout: 30000 })
  await screenshot('importing')
  assert.equal(await answerMessage(), 'Done: OK ticks 8 (bars auto from ticks)')
  assert.equal(await statusLine().textContent(), 'OK ticks 8 (bars auto from ticks)')
  const seen = await statuses()
  assert.deepEqual(seen.slice(0, 2), ['Launching terminal…', 'Importing history into MT5…'])
  assert.equal(seen.at(-1), 'OK ticks 8 (bars auto from ticks)')
  const stages = seen.filter((s) => s.startsWith('Importing history into MT5… — ')).map((s) => s.slice(30))
  assert.ok(stages.length >= 3, `stages seen: ${stages}`)
  const order = ['params ok, creating symbol EURUSD.lrv', 'symbol ready, opening csv', 'checking existing ticks range', 'checking existing bars range', 'writing bars']
  assert.deepEqual(stages, order.filter((s) => stages.includes(s)))
  assert.equal(storedTicks('EURUSD.lrv').length, 8)

  const config = install.runConfig(install.runs().at(-1))
  assert.match(config, /Symbol=EURUSD\.c\r\n/)
  assert.doesNotMatch(config, /Login=/)
  const params = readFileSync(join(install.commonDir, 'LRV', 'lrv_import_params.txt'), 'utf8')
  // first the run's name, which the script's done file gives back
  assert.match(params, /^run=\d+\r\n/)
  assert.equal(params.slice(params.indexOf('\n') + 1), 'symbol=EURUSD.lrv\r\ngroup=Dukascopy\r\nreference=EURUSD.c\r\ncsv=LRV\\lrv_import_EURUSD.lrv.csv\r\nkind=bars\r\ndigits=5\r\nforce=0\r\n')

  // the list is read again, so the new custom symbol can be chosen
  await page.getByTestId('mt5-reference').getByTestId('tree-picker-button').click()
  const drop = page.getByTestId('tree-picker-drop')
  await drop.getByTestId('tree-picker-search').fill('lrv')
  await drop.locator('[data-testid="tree-picker-result"][data-id="EURUSD.lrv"]').waitFor({ timeout: 10000 })
  await page.getByTestId('tree-picker-layer').click({ position: { x: 5, y: 5 } })
})

test('with the terminal still running the dialog asks to close it, and "Close terminal" lets the export start', async () => {
  const pid = install.runs().at(-1)
  assert.equal(processAlive(pid), true)
  await page.getByTestId('mt5-terminal-running').waitFor({ timeout: 10000 })
  assert.match(await page.getByTestId('mt5-terminal-running').textContent(), /Close the MT5 terminal before export — it is already running\./)
  assert.equal(await page.getByTestId('mt5-close-terminal').textContent(), 'Close terminal')
  assert.equal(await page.getByTestId('mt5-run').isDisabled(), true)
  assert.equal(await page.getByTestId('mt5-refresh-symbols').isDisabled(), true)
  await screenshot('terminal-running')
  await page.getByTestId('mt5-close-terminal').click()
  await page.getByTestId('mt5-terminal-running').waitFor({ state: 'detached', timeout: 10000 })
  assert.equal(await page.getByTestId('mt5-run').isDisabled(), false)
  assert.equal(processAlive(pid), false)
})

test('a terminal ended during slow stages aborts the import with a message', async () => {
  install.setSettings({ ...baseSettings, import_stage_ms: 20000 })
  const before = install.runs().length
  await page.getByTestId('mt5-force').check()
  await page.getByTestId('mt5-run').click()
  await statusIs('Importing history into MT5… — params ok, creating symbol EURUSD.lrv')
  assert.equal(install.runs().length, before + 1)
  await endLastTerminal()
  assert.equal(await answerMessage(), ABORTED)
  assert.equal(await statusLine().textContent(), ABORTED)
  assert.equal(await page.getByTestId('mt5-abort').count(), 0)
  assert.match(readFileSync(join(install.commonDir, 'LRV', 'lrv_import_params.txt'), 'utf8'), /force=1\r\n/)
})

async function focusReaches(testid) {
  try {
    await page.waitForFunction((id) => document.activeElement?.dataset.testid === id, testid, { timeout: 10000 })
  } catch (error) {
    const now = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120) ?? 'none')
    throw new Error(`the focus is on ${now}, not on ${testid}: ${error.message}`)
  }
}

test('"Abort" stops watching and leaves the terminal alone', async () => {
  // as a click would, the key waits for the button to take it
  await page.locator('[data-testid="mt5-run"]:not([disabled])').focus()
  await page.keyboard.press('Enter')
  await statusIs('Importing history into MT5… — params ok, creating symbol EURUSD.lrv')
  const pid = install.runs().at(-1)
  // the export's button handed the keyboard to Abort, which hands it back
  await focusReaches('mt5-abort')
  await page.keyboard.press('Enter')
  await statusIs(ABORTED)
  await focusReaches('mt5-run')
  await new Promise((r) => setTimeout(r, 2500))
  assert.equal(await statusLine().textContent(), ABORTED)
  assert.equal(await page.locator('[data-lrv-dialog]').count(), 0)
  assert.equal(processAlive(pid), true)
  await endLastTerminal()
  await page.getByTestId('mt5-terminal-running').waitFor({ state: 'detached', timeout: 10000 })
})

test('a failing symbol creation shows the import error', async () => {
  install.setSettings({ ...baseSettings, import_create: 'fail' })
  await page.getByTestId('mt5-suffix').fill('.new')
  assert.equal(await dialog().locator('.duka-dialog-sub').textContent(), 'EURUSD → EURUSD.new')
  await page.getByTestId('mt5-run').click()
  assert.equal(await answerMessage(), 'Import error: ERROR: CustomSymbolCreate failed 5304')
  assert.equal(await statusLine().textContent(), 'ERROR: CustomSymbolCreate failed 5304')
  assert.equal(await statusLine().getAttribute('data-tone'), 'error')
  assert.deepEqual(storedTicks('EURUSD.new'), [])
  await screenshot('error')
  await endLastTerminal()
  await page.getByTestId('mt5-suffix').fill('.lrv')
  await closeImport()
})

test('a name the terminal would refuse shows the core\'s error at once and touches no terminal', async () => {
  await openImport()
  const before = install.runs().length
  const allowed = 'Latin letters, digits and ".", "_", "&", "#"'
  const cases = [
    ['mt5-suffix', '.нов', `invalid symbol name "EURUSD.нов": it may hold only ${allowed}`],
    ['mt5-group', 'Индексы', `invalid group "Индексы": its folder names may hold only ${allowed}`],
  ]
  for (const [field, value, text] of cases) {
    const kept = await page.getByTestId(field).inputValue()
    await page.getByTestId(field).fill(value)
    await page.getByTestId('mt5-run').click()
    assert.equal(await answerMessage(), text)
    assert.equal(await statusLine().textContent(), text)
    assert.equal(await statusLine().getAttribute('data-tone'), 'error')
    assert.equal(await page.getByTestId('mt5-run').isDisabled(), false)
    if (field === 'mt5-group') await screenshot('refused-name')
    await page.getByTestId(field).fill(kept)
  }
  assert.equal(install.runs().length, before)
  assert.equal(existsSync(join(install.commonDir, 'LRV', 'lrv_import_EURUSD.нов.csv')), false)
  await closeImport()
})
