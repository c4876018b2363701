// The Strategy Tester section with two fake terminal installs: a test followed to its stored report
// whichever terminal the launcher shows, also after the program has been killed and started again.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { processAlive, registerFakeTerminal } from './fakeTerminal.mjs'
import { launchBrowser, startServe } from './harness.mjs'
import { openNewRun } from './pageSteps.mjs'
import { until } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const REPORT_FIXTURE = join(here, '..', 'tests', 'fixtures', 'mt5-en.html')

let home
let first
let second
let serve
let browser
let page
let settings

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-terminals-'))
  mkdirSync(join(home, 'Documents'), { recursive: true })
  const symbols = join(home, 'symbols.txt')
  writeFileSync(symbols, 'EURUSD;Forex\\Majors\\EURUSD;1\n')
  settings = { symbols_list: symbols, report_file: REPORT_FIXTURE }
  const terminal = (name, id) =>
    registerFakeTerminal({
      appdata: join(home, 'appdata'),
      installDir: join(home, 'terminals', name),
      id,
      experts: ['Trend\\TrendRider'],
      accounts: [{ login: '1234567', server: 'FakeBroker-Demo' }],
      settings,
    })
  first = terminal('Northwind MT5', 'A0E1F2A3B4C5D6E7F8091A2B3C4D5E6F')
  second = terminal('Southwind MT5', 'B0E1F2A3B4C5D6E7F8091A2B3C4D5E6F')
  serve = await startServe({}, { home })
  browser = await launchBrowser()
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  await page.goto(serve.address)
  await page.evaluate(
    ([dataDir]) => {
      localStorage.setItem('lrv.terminal', dataDir)
      localStorage.setItem('lrv.expert', 'Trend\\TrendRider')
      localStorage.setItem('lrv.symbol', 'EURUSD')
    },
    [first.dataDir],
  )
  await page.reload()
  await loaded()
})

after(async () => {
  await browser?.close()
  await serve?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

async function loaded() {
  await page.getByTestId('launcher').waitFor()
  await page.getByTestId('expert-label').filter({ hasText: 'Expert (1)' }).waitFor()
}

// The tester's own backtests, as the list under the launcher shows them.
function backtestRows() {
  return page.getByTestId('tester-backtests').getByTestId('bottom-row')
}

test('a test in a terminal the launcher does not show is followed after a restart, offers its Stop and is stored once', async () => {
  assert.equal(await backtestRows().count(), 0)
  first.setSettings({ ...settings, tester_step_ms: 200, tester_log_lines: 60 })
  await page.getByTestId('run-test').click()
  await page.getByTestId('launcher-status').filter({ hasText: 'Test is running, please wait…' }).waitFor({ timeout: 20000 })
  const pid = first.runs().at(-1)
  // the trader picks the other terminal, then the program is killed and started again on it
  await page.getByTestId('terminal-select').selectOption(second.dataDir)
  const other = page.getByTestId('other-run')
  await other.waitFor()
  const label = (await page.locator(`[data-testid="terminal-select"] option[value="${first.dataDir}"]`).textContent()).trim()
  assert.match(await other.textContent(), new RegExp(`^${label}\\s*Test is running, please wait…\\s*Stop$`))
  const port = serve.port
  await serve.stop('SIGKILL')
  serve = await startServe({}, { home, port })
  await openNewRun(page, serve)
  await loaded()
  assert.equal(await page.getByTestId('terminal-select').inputValue(), second.dataDir)
  assert.equal(processAlive(pid), true)
  await other.waitFor()
  assert.equal(await page.getByTestId('stop-other-test').isDisabled(), false)
  assert.equal(await page.getByTestId('stop-test').isDisabled(), true)
  await page.getByTestId('launcher-status').filter({ hasText: '✅ Test completed' }).waitFor({ timeout: 30000 })
  await other.waitFor({ state: 'detached' })
  await backtestRows().first().waitFor()
  assert.equal(await backtestRows().count(), 1)
  // started again, the program has nothing left of the run to store
  await serve.stop('SIGKILL')
  serve = await startServe({}, { home, port })
  await openNewRun(page, serve)
  await loaded()
  await page.waitForTimeout(3000)
  assert.equal(await page.getByTestId('other-run').count(), 0)
  await backtestRows().first().waitFor()
  assert.equal(await backtestRows().count(), 1)
})

test('Stop beside a test in another terminal ends that test', async () => {
  await page.getByTestId('terminal-select').selectOption(first.dataDir)
  await loaded()
  first.setSettings({ ...settings, tester_step_ms: 500, tester_log_lines: 200 })
  await page.getByTestId('run-test').click()
  await page.getByTestId('launcher-status').filter({ hasText: 'Test is running, please wait…' }).waitFor({ timeout: 20000 })
  const pid = first.runs().at(-1)
  await page.getByTestId('terminal-select').selectOption(second.dataDir)
  await page.getByTestId('stop-other-test').click()
  await page.getByTestId('launcher-status').filter({ hasText: 'Stopped' }).waitFor()
  await page.getByTestId('other-run').waitFor({ state: 'detached' })
  await until(() => !processAlive(pid), `terminal ${pid} to exit`)
})
