// The Strategy Tester section against one fake terminal install: terminal, account, expert,
// symbols, parameters, a test run to its stored report, and the ways a run can end badly.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { fromUtf16le, processAlive, registerFakeTerminal } from './fakeTerminal.mjs'
import { launchBrowser, startServe } from './harness.mjs'
import { openNewRun } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'
import { until, within } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const REPORT_FIXTURE = join(here, '..', 'tests', 'fixtures', 'mt5-en.html')

let home
let install
let serve
let browser
let page
const errors = []
let baseSettings

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-tester-'))
  mkdirSync(shots, { recursive: true })
  mkdirSync(join(home, 'Documents'), { recursive: true })
  const symbols = join(home, 'symbols.txt')
  writeFileSync(symbols, 'EURUSD;Forex\\Majors\\EURUSD;1\nGBPUSD;Forex\\Majors\\GBPUSD;1\nXAUUSD;Metals\\XAUUSD;0\n')
  baseSettings = { symbols_list: symbols, report_file: REPORT_FIXTURE }
  install = registerFakeTerminal({
    appdata: join(home, 'appdata'),
    installDir: join(home, 'terminals', 'Northwind MT5'),
    id: 'D0E1F2A3B4C5D6E7F8091A2B3C4D5E6F',
    experts: ['Trend\\TrendRider'],
    accounts: [
      { login: '1234567', server: 'FakeBroker-Demo' },
      { login: '7654321', server: 'Other-Live' },
    ],
    cachedInputs: { TrendRider: '; cached\r\n; << === Risk === >>\r\nLots=0.1\r\nStopLoss=50\r\nUseTrail=true\r\n' },
    settings: baseSettings,
  })
  serve = await startServe({}, { home })
  browser = await launchBrowser()
  await openPage()
})

after(async () => {
  await browser?.close()
  await serve?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

async function openPage() {
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.goto(serve.address)
  await loaded()
}

async function loaded() {
  await page.getByTestId('launcher').waitFor()
  await page.getByTestId('expert-label').filter({ hasText: 'Expert (1)' }).waitFor()
}

async function status(text, timeout = 20000) {
  await page.getByTestId('launcher-status').filter({ hasText: text }).waitFor({ timeout })
  assert.equal(await page.getByTestId('launcher-status').textContent(), text)
}

function picker(testid) {
  return page.getByTestId(testid)
}

async function openPicker(testid) {
  await picker(testid).getByTestId('tree-picker-button').click()
  return page.getByTestId('tree-picker-drop')
}

async function rowTexts(drop) {
  return (await drop.locator('.tree-picker-row').allTextContents()).map((t) => t.trim())
}

async function display(testid) {
  return (await picker(testid).locator('.tree-picker-display').textContent()).trim()
}

// Collects every text the status line shows, so a quick succession can be checked afterwards.
async function recordStatuses() {
  await page.evaluate(() => {
    window.__statuses = []
    const seen = () => {
      const text = document.querySelector('[data-testid="launcher-status"]')?.textContent ?? ''
      if (text && window.__statuses.at(-1) !== text) window.__statuses.push(text)
    }
    new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true })
  })
}

async function refreshSymbols(expected) {
  await page.getByTestId('symbols-refresh').click()
  await status(expected, 30000)
  await page.getByTestId('symbols-refresh').waitFor()
}

test('the section shows the fake terminal, its accounts by server and its expert in its folder', async () => {
  assert.deepEqual(await page.getByTestId('terminal-select').locator('option').allTextContents(), ['Northwind MT5'])
  assert.equal(await display('account-picker'), '— terminal default —')
  let drop = await openPicker('account-picker')
  assert.deepEqual(await rowTexts(drop), ['— terminal default —', '▸FakeBroker-Demo', '▸Other-Live'])
  // the account search reads in the page's language, as the expert's and the symbol's do
  assert.equal(await drop.locator('input').getAttribute('placeholder'), 'Search account…')
  await drop.locator('[data-path="FakeBroker-Demo"]').click()
  assert.deepEqual(await rowTexts(drop), ['— terminal default —', '▾FakeBroker-Demo', '1234567', '▸Other-Live'])
  await page.screenshot({ path: join(shots, 'tester-account-picker-dark.png') })
  await drop.locator('[data-id="1234567|FakeBroker-Demo"]').click()
  assert.equal(await display('account-picker'), '1234567 @ FakeBroker-Demo')

  assert.equal(await page.getByTestId('params-link').count(), 0)
  drop = await openPicker('expert-picker')
  assert.deepEqual(await rowTexts(drop), ['▸Trend'])
  await drop.locator('[data-path="Trend"]').click()
  await drop.locator('[data-id="Trend\\\\TrendRider"]').click()
  assert.equal(await display('expert-picker'), 'Trend\\TrendRider.ex5')
  await page.getByTestId('params-link').waitFor()
})

test('the pickers work from the keyboard: arrows walk the rows, Enter chooses, Escape and Tab close them', async () => {
  const button = (testid) => picker(testid).getByTestId('tree-picker-button')
  const drop = page.getByTestId('tree-picker-drop')
  const search = drop.getByTestId('tree-picker-search')
  const focused = () => page.evaluate(() => document.activeElement?.dataset?.testid ?? document.activeElement?.tagName)
  const focusOn = (testid) =>
    page.evaluate((id) => document.querySelector(`[data-testid="${id}"] [data-testid="tree-picker-button"]`) === document.activeElement, testid)
  const activeRow = async () => {
    const id = await search.getAttribute('aria-activedescendant')
    return (await drop.locator(`[id="${id}"]`).textContent()).trim()
  }

  // Enter opens the account picker with the focus in its search, on the account chosen
  await button('account-picker').focus()
  await page.keyboard.press('Enter')
  await drop.waitFor()
  assert.equal(await focused(), 'tree-picker-search')
  assert.equal(await search.getAttribute('role'), 'combobox')
  assert.equal(await button('account-picker').getAttribute('aria-expanded'), 'true')
  assert.equal(await activeRow(), '1234567')
  await page.keyboard.press('ArrowDown')
  assert.equal(await activeRow(), '▸Other-Live')
  await page.keyboard.press('Enter')
  assert.deepEqual(await rowTexts(drop), ['— terminal default —', '▾FakeBroker-Demo', '1234567', '▾Other-Live', '7654321'])
  await page.keyboard.press('ArrowDown')
  await page.keyboard.press('Enter')
  await drop.waitFor({ state: 'detached' })
  assert.equal(await display('account-picker'), '7654321 @ Other-Live')
  assert.ok(await focusOn('account-picker'), `the focus went to ${await focused()}`)
  assert.equal(await button('account-picker').getAttribute('aria-expanded'), 'false')
  await page.keyboard.press('ArrowDown')
  await drop.waitFor()
  assert.equal(await activeRow(), '7654321')
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowUp')
  assert.equal(await activeRow(), '— terminal default —', 'the rows stop at the first')
  await page.keyboard.press('Enter')
  await drop.waitFor({ state: 'detached' })
  assert.equal(await display('account-picker'), '— terminal default —')

  // typing filters, and Enter takes the first result
  await button('expert-picker').focus()
  await page.keyboard.press('Enter')
  await page.keyboard.type('rider')
  assert.equal(await activeRow(), 'TrendRider.ex5')
  await page.screenshot({ path: join(shots, 'tester-expert-picker-keys-dark.png') })
  await page.keyboard.press('Enter')
  await drop.waitFor({ state: 'detached' })
  assert.equal(await display('expert-picker'), 'Trend\\TrendRider.ex5')
  assert.ok(await focusOn('expert-picker'))

  // Escape closes with the focus back on the button; Tab and Shift+Tab close and move on from it
  await page.keyboard.press('Enter')
  await drop.waitFor()
  await page.keyboard.press('Escape')
  await drop.waitFor({ state: 'detached' })
  assert.ok(await focusOn('expert-picker'), `Escape left the focus on ${await focused()}`)
  for (const key of ['Tab', 'Shift+Tab']) {
    await button('expert-picker').focus()
    await page.keyboard.press('Enter')
    await drop.waitFor()
    await page.keyboard.press(key)
    await drop.waitFor({ state: 'detached' })
    const inLauncher = await page.evaluate(() => document.querySelector('[data-testid="launcher"]')?.contains(document.activeElement))
    assert.ok(inLauncher, `${key} took the focus to ${await focused()}`)
    assert.ok(!(await focusOn('expert-picker')), `${key} moved on from the button`)
  }

  // the account the later tests run with, chosen again
  await button('account-picker').click()
  await drop.locator('[data-id="1234567|FakeBroker-Demo"]').click()
  assert.equal(await display('account-picker'), '1234567 @ FakeBroker-Demo')

  // every search field reads in the page's language
  await page.evaluate(() => localStorage.setItem('lrv.lang', 'ru'))
  await page.reload()
  await page.getByTestId('launcher').waitFor()
  const placeholders = {}
  for (const testid of ['account-picker', 'expert-picker', 'symbol-picker']) {
    await button(testid).click()
    placeholders[testid] = await search.getAttribute('placeholder')
    await page.keyboard.press('Escape')
    await drop.waitFor({ state: 'detached' })
  }
  assert.deepEqual(placeholders, { 'account-picker': 'Поиск счёта…', 'expert-picker': 'Поиск эксперта…', 'symbol-picker': 'Поиск символа…' })
  await page.evaluate(() => localStorage.setItem('lrv.lang', 'en'))
  await page.reload()
  await loaded()
  assert.equal(await display('account-picker'), '1234567 @ FakeBroker-Demo')
  assert.equal(await display('expert-picker'), 'Trend\\TrendRider.ex5')
})

test('"refresh" exports the broker symbols, and the picker finds them by name', async () => {
  await refreshSymbols('✅ Symbols updated: 3 (FakeBroker-Demo)')
  assert.equal(await page.getByTestId('symbol-server').textContent(), ' — FakeBroker-Demo')
  const drop = await openPicker('symbol-picker')
  assert.deepEqual(await rowTexts(drop), ['▸Forex', '▸Metals'])
  await drop.getByTestId('tree-picker-search').fill('xau')
  assert.deepEqual(await rowTexts(drop), ['XAUUSD'])
  await drop.getByTestId('tree-picker-search').fill('eurusd')
  await drop.getByTestId('tree-picker-result').click()
  assert.equal(await display('symbol-picker'), 'EURUSD')
  // the export's terminal ran as the chosen account and is closed again
  const config = install.runConfig(install.runs().at(-1))
  assert.match(config, /Script=LRV\\LrvExportSymbols/)
  assert.match(config, /Login=1234567/)
})

// The test id of the element that has the keyboard focus, or of the nearest element holding it.
function focusedTestId() {
  return page.evaluate(() => document.activeElement?.closest('[data-testid]')?.dataset.testid ?? null)
}

async function focusReaches(testid, timeout = 30000) {
  try {
    await page.waitForFunction((id) => document.activeElement?.closest('[data-testid]')?.dataset.testid === id, testid, { timeout })
  } catch (error) {
    throw new Error(`the focus is on ${await focusedTestId()}, not on ${testid}: ${error.message}`)
  }
}

test('Enter on "refresh" keeps the keyboard on the symbol field while the export runs, and the next Tab reaches the symbol picker', async () => {
  await page.getByTestId('symbols-refresh').focus()
  await page.keyboard.press('Enter')
  await page.getByTestId('symbols-exporting').waitFor()
  await focusReaches('symbols-exporting')
  await page.getByTestId('launcher-status').filter({ hasText: '✅ Symbols updated: 3 (FakeBroker-Demo)' }).waitFor({ timeout: 30000 })
  await focusReaches('symbols-refresh')
  await page.keyboard.press('Tab')
  await page.keyboard.press('Tab')
  assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('[data-testid="symbol-picker"]'))), true, await focusedTestId())
})

test('an empty list asks for a symbol by hand, which is remembered for the server after a reload', async () => {
  install.setSettings({ report_file: REPORT_FIXTURE })
  await page.getByTestId('symbols-clear').click()
  await status('Symbols cache cleared (3 files)')
  assert.equal(await display('symbol-picker'), '— select a symbol —')
  await refreshSymbols('✅ Symbols updated: 0 (FakeBroker-Demo)')
  await page.getByTestId('manual-symbol').waitFor()
  await page.screenshot({ path: join(shots, 'tester-manual-symbol-dark.png'), fullPage: true })
  assert.equal(await page.getByTestId('manual-symbol-input').inputValue(), '')
  assert.equal(await page.getByTestId('manual-symbol-refresh').isDisabled(), true)
  await page.getByTestId('manual-symbol-input').fill('EURUSD.c')
  await page.getByTestId('manual-symbol-input').press('Enter')
  await page.getByTestId('symbols-exporting').waitFor()
  await page.getByTestId('symbols-refresh').waitFor({ timeout: 30000 })
  await page.getByTestId('manual-symbol').waitFor()
  assert.match(install.runConfig(install.runs().at(-1)), /Symbol=EURUSD\.c\r\n/)
  assert.equal(await page.evaluate(() => localStorage.getItem('lrv.manualSymbolMap')), '{"FakeBroker-Demo":"EURUSD.c"}')

  await page.reload()
  await loaded()
  assert.equal(await page.getByTestId('manual-symbol').count(), 0)
  await page.getByTestId('symbols-refresh').click()
  await page.getByTestId('manual-symbol').waitFor({ timeout: 30000 })
  assert.equal(await page.getByTestId('manual-symbol-input').inputValue(), 'EURUSD.c')
  await page.getByTestId('symbols-refresh').waitFor({ timeout: 30000 })
  // the box's own button hands the keyboard on while the export runs (the box is gone meanwhile);
  // after it the field's "refresh" has it, before the box drawn again
  await page.locator('[data-testid="manual-symbol-refresh"]:not([disabled])').focus()
  await page.keyboard.press('Enter')
  await page.getByTestId('symbols-exporting').waitFor()
  await focusReaches('symbols-exporting')
  await page.getByTestId('manual-symbol').waitFor({ timeout: 30000 })
  await focusReaches('symbols-refresh')
})

test('after the caches are cleared a refresh brings the broker symbols back', async () => {
  install.setSettings(baseSettings)
  await page.getByTestId('symbols-clear').waitFor({ state: 'detached' })
  // the list is empty, so "Clear" is not offered; the caches of the empty list go by hand
  for (const name of ['lrv_symbols_1234567.csv', 'lrv_symbols.csv']) rmSync(join(install.commonDir, name), { force: true })
  await refreshSymbols('✅ Symbols updated: 3 (FakeBroker-Demo)')
  await page.getByTestId('manual-symbol').waitFor({ state: 'detached' })
  const drop = await openPicker('symbol-picker')
  await drop.getByTestId('tree-picker-search').fill('EURUSD')
  await drop.getByTestId('tree-picker-result').click()
  assert.equal(await display('symbol-picker'), 'EURUSD')
})

test('a terminal the user runs is never ended by a symbol refresh, only by "Close terminal"', async () => {
  const before = install.runs().length
  const child = install.startByHand()
  await until(() => install.runs().length > before, 'a new terminal')
  await page.getByTestId('symbols-refresh').click()
  await status('Close the MT5 terminal before refreshing symbols')
  await page.getByTestId('terminal-running').waitFor()
  assert.equal(processAlive(child.pid), true)
  assert.equal(install.runs().length, before + 1)
  await page.getByTestId('run-test').click()
  await status('Terminal is already running. Close it — a test starts only with terminal startup.')
  assert.equal(processAlive(child.pid), true)
  await page.screenshot({ path: join(shots, 'tester-terminal-running-dark.png'), fullPage: true })
  const exited = new Promise((r) => child.once('exit', r))
  await page.getByTestId('close-terminal').click()
  await within(exited, 'the terminal to exit')
  await page.getByTestId('terminal-running').waitFor({ state: 'detached' })
})

test('"parameters" loads the cached inputs, saves them as a preset and a file, and Apply uses them', async () => {
  await page.getByTestId('params-link').click()
  const modal = page.getByTestId('params-modal')
  await modal.getByTestId('param-row').first().waitFor()
  assert.equal(await modal.getByTestId('params-title').textContent(), 'TrendRider — parameters')
  assert.deepEqual(await modal.getByTestId('param-group').allTextContents(), ['Risk'])
  assert.deepEqual(await modal.locator('[data-testid="param-row"] .param-name').allTextContents(), ['Lots', 'StopLoss', 'UseTrail'])
  await modal.locator('[data-name="StopLoss"] [data-testid="param-value"]').fill('75')
  await modal.getByTestId('preset-name').fill('Calm')
  await modal.getByTestId('to-presets').click()
  await modal.getByTestId('params-message').filter({ hasText: '✅ Set saved: Calm.set' }).waitFor()
  const preset = fromUtf16le(readFileSync(join(install.dataDir, 'MQL5', 'Presets', 'Calm.set')))
  assert.match(preset, /StopLoss=75\r\n/)
  assert.deepEqual(await modal.getByTestId('preset-menu').locator('option').allTextContents(), [
    '— set from terminal Presets —',
    'Calm.set',
  ])

  const file = join(home, 'Documents', 'trend.set')
  await modal.getByTestId('to-file').click()
  const dialog = page.locator('[data-lrv-dialog="save"]')
  assert.equal(await dialog.locator('[data-lrv-dialog-input]').inputValue(), 'TrendRider.set')
  await dialog.locator('[data-lrv-dialog-input]').fill(file)
  await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
  await modal.getByTestId('params-message').filter({ hasText: `✅ Set saved: ${file}` }).waitFor()
  assert.match(fromUtf16le(readFileSync(file)), /; << === Risk === >>\r\nLots=0.1\r\nStopLoss=75\r\nUseTrail=true\r\n/)
  await page.screenshot({ path: join(shots, 'tester-params-dark.png') })

  await modal.getByTestId('params-apply').click()
  await modal.waitFor({ state: 'detached' })
  await status('Parameters applied — the next test will use them (3)')
  assert.equal(await page.getByTestId('use-params').isChecked(), true)
  assert.equal(await page.getByTestId('use-params-label').textContent(), 'use parameters (3)')
})

test('"Run test" runs the tester to its report, stores it and lists it among the backtests', async () => {
  await page.getByTestId('from-date').fill('2025-02-03')
  await page.getByTestId('to-date').fill('2025-02-28')
  await recordStatuses()
  await page.getByTestId('run-test').click()
  await page.getByTestId('launcher-status').filter({ hasText: '✅ Test completed' }).waitFor({ timeout: 30000 })
  const statuses = await page.evaluate(() => window.__statuses)
  const saved = statuses.at(-1)
  assert.match(saved, /^✅ Test completed — report saved \(TrendRider EURUSD, trades 3, profit 18\.45\)\. You can close the terminal\.$/)
  const order = ['Starting the test…', 'Test is running, please wait…', saved].map((s) => statuses.indexOf(s))
  assert.ok(order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1])), JSON.stringify(statuses))

  const config = install.runConfig(install.runs().at(-1))
  for (const line of ['Expert=Trend\\TrendRider', 'Symbol=EURUSD', 'FromDate=2025.02.03', 'ToDate=2025.02.28', 'StopLoss=75', 'Login=1234567']) {
    assert.ok(config.includes(`${line}\r\n`), `${line} in ${config}`)
  }
  assert.ok(config.indexOf('[TesterInputs]') > 0 && !config.includes('Risk'))

  await page.screenshot({ path: join(shots, 'tester-dark.png'), fullPage: true })
  await page.getByTestId('theme-toggle').click()
  await page.screenshot({ path: join(shots, 'tester-light.png'), fullPage: true })
  const drop = await openPicker('symbol-picker')
  await drop.locator('[data-path="Forex"]').click()
  await page.screenshot({ path: join(shots, 'tester-symbol-picker-light.png') })
  await page.getByTestId('tree-picker-layer').click()
  await page.getByTestId('params-link').click()
  await page.getByTestId('param-row').first().waitFor()
  await page.screenshot({ path: join(shots, 'tester-params-light.png') })
  await page.getByTestId('params-close').click()
  await page.setViewportSize({ width: 720, height: 900 })
  await page.screenshot({ path: join(shots, 'tester-narrow-light.png'), fullPage: true })
  await page.setViewportSize({ width: 1280, height: 900 })
  await page.getByTestId('theme-toggle').click()

  await page.locator('.topnav [data-section="backtests"]').click()
  await page.locator('tr[data-report-id]').first().waitFor()
  assert.equal(await page.locator('tr[data-report-id]').count(), 1)
  assert.match(await page.locator('tr[data-report-id]').first().textContent(), /TrendRider/)
  await page.locator('.topnav [data-section="tester"]').click()
  await page.getByTestId('launcher').waitFor()
})

test('Stop ends a slow run', async () => {
  install.setSettings({ ...baseSettings, tester_step_ms: 500, tester_log_lines: 200 })
  await page.getByTestId('run-test').click()
  await status('Test is running, please wait…')
  const pid = install.runs().at(-1)
  assert.equal(processAlive(pid), true)
  await page.getByTestId('stop-test').click()
  await status('Stopped')
  assert.equal(await page.getByTestId('stop-test').isDisabled(), true)
  await until(() => !processAlive(pid), `terminal ${pid} to exit`)
})

test('Enter on Run test hands the keyboard to Stop, and Enter on Stop hands it back to Run test', async () => {
  install.setSettings({ ...baseSettings, tester_step_ms: 500, tester_log_lines: 200 })
  await page.locator('[data-testid="run-test"]:not([disabled])').focus()
  await page.keyboard.press('Enter')
  await status('Test is running, please wait…')
  await focusReaches('stop-test')
  await page.keyboard.press('Enter')
  await status('Stopped')
  await focusReaches('run-test')
  const pid = install.runs().at(-1)
  await until(() => !processAlive(pid), `terminal ${pid} to exit`)
})

async function backtestRows() {
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.locator('tr[data-report-id]').first().waitFor()
  const rows = await page.locator('tr[data-report-id]').count()
  await page.locator('.topnav [data-section="tester"]').click()
  await loaded()
  return rows
}

// The program ended as kill -9 would while its terminal tests, then started again on the same port.
async function killAndRestart() {
  const port = serve.port
  await serve.stop('SIGKILL')
  serve = await startServe({}, { home, port })
  // the same origin, so the page keeps its stored form; only the token is new
  await openNewRun(page, serve)
  await loaded()
}

test('a run outlives the program killed while its terminal tests: shown running after a restart, and its report stored once', async () => {
  const before = await backtestRows()
  install.setSettings({ ...baseSettings, tester_step_ms: 200, tester_log_lines: 50 })
  await page.getByTestId('run-test').click()
  await status('Test is running, please wait…')
  const pid = install.runs().at(-1)
  await killAndRestart()
  assert.equal(processAlive(pid), true)
  await status('Test is running, please wait…')
  assert.equal(await page.getByTestId('stop-test').isDisabled(), false)
  assert.equal(await page.getByText('terminal is running — close it to start a new test').count(), 0)
  await page.screenshot({ path: join(shots, 'tester-after-restart.png') })
  await page.getByTestId('launcher-status').filter({ hasText: '✅ Test completed' }).waitFor({ timeout: 30000 })
  assert.equal(await backtestRows(), before + 1)
  // Started again, the program has nothing left of the run to store.
  await killAndRestart()
  await page.waitForTimeout(3000)
  assert.equal(await page.getByTestId('stop-test').isDisabled(), true)
  assert.equal(await backtestRows(), before + 1)
})

test('Stop ends a run started before the program was killed', async () => {
  install.setSettings({ ...baseSettings, tester_step_ms: 500, tester_log_lines: 200 })
  await page.getByTestId('run-test').click()
  await status('Test is running, please wait…')
  const pid = install.runs().at(-1)
  await killAndRestart()
  await status('Test is running, please wait…')
  await page.getByTestId('stop-test').click()
  await status('Stopped')
  await until(() => !processAlive(pid), `terminal ${pid} to exit`)
})

test('a terminal that exits without a report ends the run with an error', async () => {
  install.setSettings(baseSettings)
  const expert = join(install.dataDir, 'MQL5', 'Experts', 'Trend', 'TrendRider.ex5')
  renameSync(expert, `${expert}.away`)
  // the last lines of today's tester log hold the "Test passed" of an earlier run, which this run must not take as its own
  const log = join(install.dataDir, 'Tester', 'logs', `${new Date().toISOString().slice(0, 10).replaceAll('-', '')}.log`)
  assert.match(fromUtf16le(readFileSync(log)).split('\r\n').slice(-16).join('\n'), /Test passed/)
  try {
    await page.getByTestId('run-test').click()
    await status('⚠️ Error: the terminal exited without a report')
  } finally {
    renameSync(`${expert}.away`, expert)
  }
  assert.equal(await page.getByTestId('run-test').isDisabled(), false)
})

test('a terminal that exits after the log shows the test finished, without a report, ends the run with an error', async () => {
  install.setSettings({ ...baseSettings, report: 'none', report_late_ms: 2500 })
  await page.getByTestId('run-test').click()
  await status('Finishing up, saving the report…')
  await status('⚠️ Error: the terminal exited without a report', 30000)
  assert.equal(await page.getByTestId('run-test').isDisabled(), false)
  assert.equal(await page.getByTestId('stop-test').isDisabled(), true)
})

test('a report written long after the log shows the test finished is still stored', async () => {
  install.setSettings({ ...baseSettings, report_late_ms: 34000 })
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.locator('tr[data-report-id]').first().waitFor()
  const stored = await page.locator('tr[data-report-id]').count()
  await page.locator('.topnav [data-section="tester"]').click()
  await page.getByTestId('launcher').waitFor()
  await loaded()
  await recordStatuses()
  await page.getByTestId('run-test').click()
  await status('Finishing up, saving the report…')
  await page.getByTestId('launcher-status').filter({ hasText: '✅ Test completed' }).waitFor({ timeout: 60000 })
  // the run's own statuses: the one the last test left stays shown until this run starts
  const statuses = await page.evaluate(() => window.__statuses)
  const run = statuses.slice(statuses.indexOf('Starting the test…'))
  assert.ok(statuses.includes('Starting the test…') && !run.some((t) => t.startsWith('⚠️')), JSON.stringify(statuses))
  assert.equal(existsSync(join(install.dataDir, 'lrv_report.htm')), true)
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.locator('tr[data-report-id]').nth(stored).waitFor()
  assert.equal(await page.locator('tr[data-report-id]').count(), stored + 1)
  assert.deepEqual(errors, [])
})

test('a report the live terminal writes slowly, after its finishing lines, is stored once complete', async () => {
  // The tester logs "final balance" and "Test passed", then takes 15 s over its report, held up for 3 s
  // halfway; the terminal stays open afterwards.
  const { stored, pid } = await runWith({ report_write_ms: 15000, report_stall_ms: 3000, tester_shutdown: 'ignore', lifetime_ms: 60000 })
  try {
    await page
      .getByTestId('launcher-status')
      .filter({ hasText: '✅ Test completed' })
      .waitFor({ timeout: 60000 })
      .catch(async (error) => assert.fail(`${error.message}: ${JSON.stringify(await page.evaluate(() => window.__statuses))}`))
    const statuses = await page.evaluate(() => window.__statuses)
    assert.ok(!statuses.some((t) => t.startsWith('⚠️')), JSON.stringify(statuses))
    assert.equal(processAlive(pid), true)
    await page.locator('.topnav [data-section="backtests"]').click()
    await page.locator('tr[data-report-id]').nth(stored).waitFor()
    assert.equal(await page.locator('tr[data-report-id]').count(), stored + 1)
    assert.deepEqual(errors, [])
  } finally {
    process.kill(pid)
  }
})

// A run's report of 80 trades, written by the test.
function longReport(name) {
  const path = join(home, `${name}.html`)
  writeFileSync(path, syntheticReport(syntheticTrades(80), { expert: 'TrendRider' }))
  return path
}

async function storedCount() {
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('new-group').waitFor()
  await page.getByTestId('bts-loading').waitFor({ state: 'detached' })
  const count = await page.locator('tr[data-report-id]').count()
  await page.locator('.topnav [data-section="tester"]').click()
  await page.getByTestId('launcher').waitFor()
  await loaded()
  return count
}

// A run started on the given settings of the fake terminal: the count of stored backtests before
// it, and the terminal's process id.
async function runWith(settings) {
  install.setSettings({ ...baseSettings, ...settings })
  const stored = await storedCount()
  await recordStatuses()
  const before = install.runs().length
  await page.getByTestId('run-test').click()
  await until(() => install.runs().length > before, 'a new terminal')
  return { stored, pid: Number(install.runs().at(-1)) }
}

test('a report the live terminal pauses for 8 s halfway through is stored whole, not as its first half', async () => {
  const { stored, pid } = await runWith({ report_file: longReport('paused'), report_stall_ms: 8000, tester_shutdown: 'ignore', lifetime_ms: 60000 })
  try {
    await page.getByTestId('launcher-status').filter({ hasText: '✅ Test completed' }).waitFor({ timeout: 60000 })
    assert.match(await page.getByTestId('launcher-status').textContent(), /trades 80, /)
    const statuses = await page.evaluate(() => window.__statuses)
    assert.ok(!statuses.some((t) => t.startsWith('⚠️')), JSON.stringify(statuses))
    assert.equal(await storedCount(), stored + 1)
    assert.deepEqual(errors, [])
  } finally {
    process.kill(pid)
  }
})

test('a report cut and never completed, the terminal left open and then gone, is an error and stores nothing', async () => {
  // The writer holds halfway for good; the terminal stays open until the test ends it.
  const { stored, pid } = await runWith({ report_file: longReport('cut'), report_stall_ms: 600000, tester_shutdown: 'ignore', lifetime_ms: 600000 })
  try {
    const report = join(install.dataDir, 'lrv_report.htm')
    await until(() => existsSync(report) && readFileSync(report).length >= 1000, 'the first kilobyte of the report')
    // half a report that has held still for seconds while the terminal lives is no finished one
    await status('Finishing up, saving the report…', 30000)
    await new Promise((r) => setTimeout(r, 8000))
    assert.equal(await page.getByTestId('launcher-status').textContent(), 'Finishing up, saving the report…')
  } finally {
    process.kill(pid)
  }
  await status('⚠️ Parser: Отчёт неполный: нет закрывающего тега </html>', 30000)
  const statuses = await page.evaluate(() => window.__statuses)
  assert.ok(!statuses.some((t) => t.startsWith('✅')), JSON.stringify(statuses))
  assert.equal(await storedCount(), stored)
  assert.deepEqual(errors, [])
})
