// The cloud blocks of the backtest and portfolio lists end to end against the loopback cloud with
// a connected account: the cloud's items with figures, resync, import into the library, and the
// upload of the selection with progress, a failure the cloud injects for one item, and the summary.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp, themeShots } from './pageSteps.mjs'
import { startLoopbackCloud } from './loopbackCloud.mjs'
import { skipWithoutSecretService, startSecretService } from './secretService.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

const KEY = 'lrv-e2e-5c1d8e2a90f7b346'
const PF_KEY = 'lrv-e2e-9a7e04c2d61b58f3'
const HOSTILE = '<img src=x onerror=alert(1)>'

let secret
let cloud
let browser
let home

before(async () => {
  secret = await startSecretService()
  if (secret.reason) return
  cloud = await startLoopbackCloud({
    accounts: { [KEY]: { user: { email: 'lists@example.com' } }, [PF_KEY]: { user: { email: 'pfs@example.com' } } },
  })
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-cloudlists-'))
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  await cloud?.close()
  secret?.stop?.()
  if (home) rmSync(home, { recursive: true, force: true })
})

function addCloudBacktest(name, hash, results) {
  return cloud.addBacktest(KEY, {
    name,
    source_type: 'mt5',
    content_hash: hash,
    settings: { ea_name: 'WebEA', timeframe: 'H1', period_from: '2024-01-01', period_to: '2024-03-31' },
    results,
    deals: [],
  })
}

// Report files of the experts, each with a few more trades than the one before.
function writeReports(dir, experts) {
  return experts.map((expert, k) => {
    const path = join(dir, `${expert}.html`)
    writeFileSync(path, syntheticReport(syntheticTrades(4 + k), { expert }))
    return path
  })
}

async function connect(page, key, email) {
  await page.getByTestId('topnav').locator('[data-section="settings"]').click()
  await page.getByTestId('cloud-key').fill(key)
  await page.getByTestId('cloud-key').press('Enter')
  await page.getByTestId('cloud-email').filter({ hasText: email }).waitFor()
}

const screenshots = (page, name) => themeShots(page, join(shots, `cloudlists-${name}`), { fullPage: true })

function statusLine(page) {
  return page.getByTestId('bts-status-line')
}

test('the backtest list shows, imports and uploads through the cloud block', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  const hostile = addCloudBacktest(HOSTILE, 'web-hostile', {
    total_net_profit: 1250,
    gross_profit: 2000,
    gross_loss: -750,
    profit_factor: 2.67,
    profit_trades: 6,
    loss_trades: 4,
    total_trades: 10,
    balance_dd_max: 500,
    balance_dd_max_pct: 4.8,
  }).cloud_id
  addCloudBacktest('Web run', 'web-2', { total_trades: 0 })

  const serve = await startServe({ ...secret.env, LRV_CLOUD_URL: cloud.baseUrl }, { home })
  const { page, errors } = await openApp(browser, serve, { viewport: { width: 1400, height: 900 } })
  page.on('dialog', (d) => {
    errors.push(`dialog ${d.message()}`)
    void d.dismiss()
  })
  try {
    const nav = page.getByTestId('topnav')

    // without an account there is no block and no upload
    await importReports(page, writeReports(mkdtempSync(join(home, 'reports-')), ['Alpha', 'Beta', 'Gamma']))
    assert.equal(await page.getByTestId('cloud-block').count(), 0)
    await page.getByTestId('report-name').first().waitFor()
    await page.locator('tr[data-report-id] input[type="checkbox"]').first().check()
    assert.equal(await page.getByTestId('bts-upload-cloud').isDisabled(), true)
    await page.getByTestId('bts-clear').click()

    await connect(page, KEY, 'lists@example.com')

    await nav.locator('[data-section="backtests"]').click()
    const block = page.getByTestId('cloud-block')
    await block.getByTestId('cloud-row').nth(1).waitFor()
    assert.match(await block.getByTestId('cloud-synced').textContent(), /^synced \d{2}:\d{2}/)
    const row = block.locator(`[data-cloud-id="${hostile}"]`)
    assert.equal(await row.getByTestId('cloud-name').textContent(), HOSTILE)
    assert.equal(await page.locator('img').count(), 0)
    assert.equal((await row.locator('[data-col="wr"]').textContent()).trim(), '60.00%')
    assert.equal((await row.locator('[data-col="retdd"]').textContent()).trim(), '2.50')
    assert.equal((await block.getByTestId('cloud-row').nth(1).locator('[data-col="wr"]').textContent()).trim(), '—')
    await screenshots(page, 'block')

    // the toggle hides the block
    await page.getByTestId('bts-show-cloud').click()
    assert.equal(await block.count(), 0)
    await page.getByTestId('bts-show-cloud').click()
    await block.waitFor()

    // resync reads the list again and shows what the cloud holds now
    const listed = cloud.requests('GET', '/backtests').length
    addCloudBacktest('Later run', 'web-3', {})
    await block.getByTestId('cloud-resync').click()
    await block.getByTestId('cloud-name').filter({ hasText: 'Later run' }).waitFor()
    assert.equal(cloud.requests('GET', '/backtests').length, listed + 1)

    // import: the backtest joins the library and leaves the block
    await row.getByTestId('cloud-import').click()
    await statusLine(page).filter({ hasText: `Imported from cloud: ${HOSTILE}` }).waitFor()
    await page.getByTestId('report-name').filter({ hasText: HOSTILE }).waitFor()
    assert.equal(await row.count(), 0)
    assert.equal(await block.getByTestId('cloud-row').count(), 2)

    // upload three: the first is failed by the cloud, the others go on
    const local = page.locator('tr[data-report-id]')
    for (const name of ['Alpha', 'Beta', 'Gamma']) {
      await local.filter({ has: page.getByTestId('report-name').getByText(name, { exact: true }) }).locator('input[type="checkbox"]').check()
    }
    const release = cloud.hold('POST', '/backtests', { status: 500, body: { error: 'Storage is full' } })
    const posted = cloud.requests('POST', '/backtests').length
    await page.getByTestId('bts-upload-cloud').click()
    await cloud.arrived('POST', '/backtests', posted + 1)
    await statusLine(page).filter({ hasText: 'Uploading to cloud 1/3…' }).waitFor()
    assert.equal(await page.getByTestId('bts-upload-cloud').textContent(), 'Uploading…')
    release()
    const summary = statusLine(page).filter({ hasText: 'Uploaded: 2 · failed: 1 (' })
    await summary.waitFor()
    assert.match(await summary.textContent(), /^Uploaded: 2 · failed: 1 \((Alpha|Beta|Gamma): .+\)$/)
    assert.equal(await page.getByTestId('bts-bulk').count(), 0)
    await page.locator('tr[data-report-id] .badge.cloud').nth(2).waitFor()
    assert.equal(await page.locator('tr[data-report-id] .badge.cloud').count(), 3)
    await screenshots(page, 'uploaded')
    assert.deepEqual(errors, [])
  } finally {
    await page.close()
    await serve.stop()
  }
})

function cloudDeals(symbol, profit) {
  const deal = { symbol, volume: 0.1, commission: 0, swap: 0, comment: null, order_num: 1 }
  return [
    { ...deal, deal_num: 1, type: 'buy', direction: 'in', price: 1.1, profit: 0, balance: 10000, time: '2024-02-01 10:00:00' },
    { ...deal, deal_num: 2, type: 'sell', direction: 'out', price: 1.2, profit, balance: 10000 + profit, time: '2024-02-01 14:00:00' },
  ]
}

function addCloudMember(name, symbol, profit) {
  return cloud.addBacktest(PF_KEY, {
    name,
    source_type: 'mt5',
    content_hash: `pf-${name}`,
    settings: { ea_name: name, timeframe: 'H1', period_from: '2024-02-01', period_to: '2024-02-29' },
    results: { total_net_profit: profit, gross_profit: Math.max(profit, 0), gross_loss: Math.min(profit, 0), total_trades: 1, profit_trades: profit > 0 ? 1 : 0 },
    deals: cloudDeals(symbol, profit),
  }).cloud_id
}

async function makePortfolio(page, name, members) {
  await page.getByTestId('pfs-new-portfolio').click()
  const modal = page.getByTestId('portfolio-modal')
  await modal.getByTestId('pf-name').fill(name)
  for (const m of members) await modal.getByTestId('pf-offers').locator('label').filter({ hasText: m }).locator('input[type="checkbox"]').check()
  await modal.getByTestId('pf-save').click()
  await modal.waitFor({ state: 'detached' })
}

const pfRow = (page, name) => page.getByTestId('pf-row').filter({ has: page.getByTestId('pf-name').getByText(name, { exact: true }) })

test('the portfolio list shows, imports and uploads through the cloud block', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  const north = addCloudMember('North', 'EURUSD', 120)
  const south = addCloudMember('South', 'GBPUSD', -45)
  const hostile = cloud.addPortfolio(PF_KEY, {
    name: HOSTILE,
    description: HOSTILE,
    content_hash: 'pf-hostile',
    items: [
      { cloud_backtest_id: north, multiplier: 1, sort_order: 0 },
      { cloud_backtest_id: south, multiplier: 2, sort_order: 1 },
    ],
  }).cloud_id

  // a credential store of its own: no key of another test is stored in it
  const pfSecret = await startSecretService()
  const pfHome = mkdtempSync(join(tmpdir(), 'lrv-e2e-cloudpfs-'))
  const serve = await startServe({ ...pfSecret.env, LRV_CLOUD_URL: cloud.baseUrl }, { home: pfHome })
  const { page, errors } = await openApp(browser, serve, { viewport: { width: 1400, height: 900 } })
  page.on('dialog', (d) => {
    errors.push(`dialog ${d.message()}`)
    void d.dismiss()
  })
  try {
    const nav = page.getByTestId('topnav')
    await importReports(page, writeReports(mkdtempSync(join(pfHome, 'reports-')), ['Alpha', 'Beta']))

    // without an account there is no block and no upload
    await nav.locator('[data-section="portfolios"]').click()
    await makePortfolio(page, 'Pair', ['Alpha', 'Beta'])
    await makePortfolio(page, 'Lone', ['Beta'])
    await makePortfolio(page, 'Third', ['Alpha'])
    await pfRow(page, 'Pair').getByTestId('pf-check').check()
    assert.equal(await page.getByTestId('pfs-upload-cloud').isDisabled(), true)
    assert.equal(await page.getByTestId('cloud-block').count(), 0)
    await page.getByTestId('pfs-clear').click()

    await connect(page, PF_KEY, 'pfs@example.com')
    await nav.locator('[data-section="portfolios"]').click()
    const block = page.getByTestId('cloud-block')
    const row = block.locator(`[data-cloud-id="${hostile}"]`)
    await row.waitFor()
    assert.equal(await row.getByTestId('cloud-name').textContent(), HOSTILE)
    assert.equal(await row.getByTestId('cloud-description').textContent(), HOSTILE)
    assert.equal(await page.locator('img').count(), 0)
    assert.equal((await row.locator('[data-col="items"]').textContent()).trim(), '2')
    assert.equal((await row.locator('[data-col="pending"]').textContent()).trim(), '—')
    await screenshots(page, 'pfs-block')

    // the toggle hides the block
    await page.getByTestId('pfs-show-cloud').click()
    assert.equal(await block.count(), 0)
    await page.getByTestId('pfs-show-cloud').click()
    await block.waitFor()

    // upload three: the cloud fails the first member of the first, the others go on
    for (const name of ['Pair', 'Lone', 'Third']) await pfRow(page, name).getByTestId('pf-check').check()
    const release = cloud.hold('POST', '/backtests', { status: 500, body: { error: 'Storage is full' } })
    const posted = cloud.requests('POST', '/backtests').length
    await page.getByTestId('pfs-upload-cloud').click()
    await cloud.arrived('POST', '/backtests', posted + 1)
    const status = page.getByTestId('pfs-status-line')
    await status.filter({ hasText: 'Portfolio 1/3 “Pair”: Alpha (1/2)…' }).waitFor()
    assert.equal(await page.getByTestId('pfs-upload-cloud').textContent(), 'Uploading…')
    release()
    const summary = status.filter({ hasText: 'Portfolios uploaded: 2 · failed: 1 (' })
    await summary.waitFor()
    assert.match(await summary.textContent(), /^Portfolios uploaded: 2 · failed: 1 \(Pair: .*Storage is full.*\)$/)
    assert.equal(await page.getByTestId('pfs-bulk').count(), 0)
    await pfRow(page, 'Third').getByTestId('pf-cloud').waitFor()
    assert.equal(await pfRow(page, 'Lone').getByTestId('pf-cloud').count(), 1)
    assert.equal(await pfRow(page, 'Pair').getByTestId('pf-cloud').count(), 0)
    assert.equal(cloud.requests('POST', '/portfolios').length, 2)
    await screenshots(page, 'pfs-uploaded')

    // import: the portfolio joins the library with its members and leaves the block
    await row.getByTestId('cloud-import').click()
    await status.filter({ hasText: `Imported from cloud: ${HOSTILE}` }).waitFor()
    await pfRow(page, HOSTILE).waitFor()
    assert.equal(await row.count(), 0)
    assert.equal(await pfRow(page, HOSTILE).getByTestId('pf-cloud').count(), 1)
    assert.equal(await page.locator('img').count(), 0)
    await pfRow(page, HOSTILE).getByTestId('pf-name').click()
    await page.getByTestId('pf-legend').waitFor()
    assert.equal(await page.getByTestId('pf-title').textContent(), HOSTILE)
    assert.deepEqual(await page.getByTestId('pf-chip-name').allTextContents(), ['North', 'South'])
    assert.deepEqual(errors, [])
  } finally {
    await page.close()
    await serve.stop()
    pfSecret.stop?.()
    rmSync(pfHome, { recursive: true, force: true })
  }
})
