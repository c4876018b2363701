// The keyboard stays where a cloud action was started: Enter on a control whose work runs against
// the loopback cloud (held there while the test looks) leaves the focus on the control, or on the
// card, block or bar that holds it while the work runs, and brings it back when the work ends.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { focusedTestId, importReports, openApp, openBacktest, settled } from './pageSteps.mjs'
import { startLoopbackCloud } from './loopbackCloud.mjs'
import { skipWithoutSecretService, startSecretService } from './secretService.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'
import { until } from './waits.mjs'

const KEY = 'lrv-e2e-3e8b1f6a07c2d945'

let secret
let cloud
let browser
let home
let serve
let page

before(async () => {
  secret = await startSecretService()
  if (secret.reason) return
  cloud = await startLoopbackCloud({ accounts: { [KEY]: { user: { email: 'keys@example.com' } } } })
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-cloudfocus-'))
  browser = await launchBrowser()
  serve = await startServe({ ...secret.env, LRV_CLOUD_URL: cloud.baseUrl }, { home })
  ;({ page } = await openApp(browser, serve, { viewport: { width: 1400, height: 900 } }))
  const reports = ['Alpha', 'Beta'].map((expert, k) => {
    const path = join(home, `${expert}.html`)
    writeFileSync(path, syntheticReport(syntheticTrades(4 + k), { expert }))
    return path
  })
  await importReports(page, reports)
})

after(async () => {
  await page?.close()
  await serve?.stop()
  await browser?.close()
  await cloud?.close()
  secret?.stop?.()
  if (home) rmSync(home, { recursive: true, force: true })
})

// Presses Enter on `control` while the cloud holds `method path`: the focus is on `during` while
// it is held and on `afterwards` once the answer is shown (`shown` settles then).
async function enterHeld(control, [method, path], during, afterwards, shown) {
  // a control still disabled by earlier work takes no focus and drops the key: wait until it can
  await until(() => control.isEnabled(), `${await control.getAttribute('data-testid')} to be enabled`)
  const seen = cloud.requests(method, path).length
  const release = cloud.hold(method, path)
  try {
    await control.focus()
    const testId = await control.getAttribute('data-testid')
    assert.equal(await focusedTestId(page), testId, `the keyboard on ${testId} before Enter`)
    await page.keyboard.press('Enter')
    await cloud.arrived(method, path, seen + 1)
    assert.equal(await settled(() => focusedTestId(page), during), during, `while ${method} ${path} runs`)
  } finally {
    release()
  }
  await shown()
  assert.equal(await settled(() => focusedTestId(page), afterwards), afterwards, `after ${method} ${path}`)
}

const nav = (section) => page.getByTestId('topnav').locator(`[data-section="${section}"]`).click()

test('Enter on Connect: the card holds the keyboard while the key is checked, Connect has it back after', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  await nav('settings')
  await page.getByTestId('cloud-key').fill(KEY)
  await enterHeld(page.getByTestId('cloud-connect'), ['GET', '/auth/me'], 'cloud-card', 'cloud-connect', () =>
    page.getByTestId('cloud-email').filter({ hasText: 'keys@example.com' }).waitFor(),
  )
})

test('the cloud block holds the keyboard while it is read again and while a row is imported', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  for (const name of ['Web one', 'Web two']) {
    cloud.addBacktest(KEY, { name, source_type: 'mt5', content_hash: name, settings: { ea_name: 'WebEA' }, results: {}, deals: [] })
  }
  await nav('backtests')
  const block = page.getByTestId('cloud-block')
  await block.getByTestId('cloud-resync').waitFor()
  await enterHeld(block.getByTestId('cloud-resync'), ['GET', '/backtests'], 'cloud-block', 'cloud-resync', () =>
    block.getByTestId('cloud-row').nth(1).waitFor(),
  )
  const first = block.getByTestId('cloud-row').first()
  const id = await first.getAttribute('data-cloud-id')
  // the imported row leaves the block: the row that takes its place has the keyboard
  await enterHeld(first.getByTestId('cloud-import'), ['GET', `/backtests/${id}`], 'cloud-block', 'cloud-import', () =>
    block.locator(`[data-cloud-id="${id}"]`).waitFor({ state: 'detached' }),
  )
})

test("Enter on a dashboard's upload: the button keeps the keyboard while it uploads, the badge has it after", async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  await openBacktest(page, 'Alpha')
  await enterHeld(page.getByTestId('cloud-upload'), ['POST', '/backtests'], 'cloud-upload', 'cloud-badge', () =>
    page.getByTestId('cloud-badge').waitFor(),
  )
})

test('Enter on the bulk upload: the bar holds the keyboard while it uploads, the search field has it when the bar leaves', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  await nav('backtests')
  const beta = page.locator('tr[data-report-id]').filter({ has: page.getByTestId('report-name').getByText('Beta', { exact: true }) })
  await beta.locator('input[type="checkbox"]').check()
  await enterHeld(page.getByTestId('bts-upload-cloud'), ['POST', '/backtests'], 'bts-bulk', 'bts-search', () =>
    page.getByTestId('bts-bulk').waitFor({ state: 'detached' }),
  )
})
