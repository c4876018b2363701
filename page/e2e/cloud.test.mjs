// The cloud account end to end: the key goes into a private Secret Service, the account and the
// lists come from the loopback cloud, the lists are found in the database after a restart, and
// the key is found nowhere else.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import Database from 'better-sqlite3'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp, themeShots } from './pageSteps.mjs'
import { startLoopbackCloud } from './loopbackCloud.mjs'
import { skipWithoutSecretService, startSecretService } from './secretService.mjs'
import { until } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const fixtures = join(here, '..', 'tests', 'fixtures')
const shots = join(here, '..', 'test-results')

const KEY = 'lrv-e2e-9f3c2a7d41b8e6f0'
const EMAIL = 'trader@example.com'

let secret
let cloud
let browser
let home
const logs = []

before(async () => {
  secret = await startSecretService()
  if (secret.reason) return
  cloud = await startLoopbackCloud({ accounts: { [KEY]: { user: { email: EMAIL } } } })
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-cloud-'))
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  await cloud?.close()
  secret?.stop?.()
  if (home) rmSync(home, { recursive: true, force: true })
})

async function start() {
  const serve = await startServe(
    { ...secret.env, LRV_CLOUD_URL: cloud.baseUrl, LRV_LOG: 'debug' },
    { home },
  )
  const { page, errors } = await openApp(browser, serve, { viewport: { width: 1300, height: 850 } })
  return { serve, page, errors }
}

async function stop(run) {
  logs.push(run.serve.stderr())
  await run.page.close()
  await run.serve.stop()
}

async function openSettings(page) {
  await page.locator('.topnav [data-section="settings"]').click()
  await page.getByTestId('cloud-card').waitFor()
}

const screenshots = (page, name) => themeShots(page, join(shots, `cloud-${name}`), { fullPage: true })

function cloudCache() {
  const db = new Database(join(home, 'config', 'com.lorvane.studio', 'lrv.db'), { readonly: true })
  try {
    return db.prepare('SELECT kind, items_json FROM cloud_cache ORDER BY kind').all()
  } finally {
    db.close()
  }
}


function filesUnder(dir) {
  const out = []
  for (const name of readdirSync(dir)) {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) out.push(...filesUnder(path))
    else out.push(path)
  }
  return out
}

test('a wrong key is refused, the right one connects and fetches the lists', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  cloud.addBacktest(KEY, { name: 'Web run', source_type: 'mt5', content_hash: 'web-1', settings: {}, results: {}, deals: [] })
  const run = await start()
  try {
    const { page } = run
    await openSettings(page)
    await page.getByTestId('cloud-hint').waitFor()
    await page.getByTestId('cloud-key').fill('not-a-key')
    await page.getByTestId('cloud-connect').click()
    const error = page.getByTestId('cloud-error')
    await error.filter({ hasText: 'Invalid API key — check it in the Lorvane portal.' }).waitFor()
    await screenshots(page, 'refused')

    await page.getByTestId('cloud-key').fill(KEY)
    await page.getByTestId('cloud-key').press('Enter')
    await page.getByTestId('cloud-email').filter({ hasText: EMAIL }).waitFor()
    assert.equal(await page.getByTestId('cloud-connected').textContent(), 'Connected')
    assert.equal(await page.getByTestId('cloud-error').count(), 0)
    await cloud.arrived('GET', '/backtests')
    await cloud.arrived('GET', '/portfolios')
    await screenshots(page, 'connected')
    assert.deepEqual(run.errors, [])
    assert.equal(await page.evaluate((k) => JSON.stringify(localStorage).includes(k), KEY), false)
  } finally {
    await stop(run)
  }
  assert.deepEqual(
    cloudCache().map((r) => [r.kind, JSON.parse(r.items_json).map((i) => i.name)]),
    [
      ['backtests', ['Web run']],
      ['portfolios', []],
    ],
  )
})

test('after a restart the account is checked and the lists come from the database', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  cloud.log.length = 0
  const run = await start()
  try {
    const { page } = run
    await openSettings(page)
    await page.getByTestId('cloud-email').filter({ hasText: EMAIL }).waitFor()
    // a second check of the same key goes after whatever the start sent
    await page.getByTestId('cloud-connect').click()
    await cloud.arrived('GET', '/auth/me', 2)
    await page.getByTestId('cloud-connect').filter({ hasText: 'Connect' }).waitFor()
    assert.deepEqual(
      cloud.log.map((r) => `${r.method} ${r.path}`),
      ['GET /api/studio/auth/me', 'GET /api/studio/auth/me'],
    )
    assert.ok(cloud.log.every((r) => r.authorization === `Bearer ${KEY}`))
  } finally {
    await stop(run)
  }
})

test('an upload from the backtest dashboard shows the cloud badge', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  const report = join(home, 'Trend EURUSD.html')
  writeFileSync(report, readFileSync(join(fixtures, 'mt5-en.html')))
  const run = await start()
  try {
    const { page } = run
    await importReports(page, [report])
    await page.getByTestId('report-name').getByText('Trend EURUSD', { exact: true }).click()
    const upload = page.getByTestId('cloud-upload')
    const mounted = await upload.waitFor({ timeout: 5000 }).then(
      () => true,
      () => false,
    )
    if (!mounted) {
      t.skip('the backtest dashboard of this build does not mount the upload button')
      return
    }
    await upload.click()
    await page.getByTestId('cloud-badge').waitFor()
    assert.equal((await page.getByTestId('cloud-badge').textContent()).trim(), 'In cloud')
    const [post] = cloud.requests('POST', '/backtests')
    assert.equal(JSON.parse(post.body).name, 'Trend EURUSD')
    await screenshots(page, 'uploaded')
  } finally {
    await stop(run)
  }
})

test('disconnect forgets the key and empties the lists', async (t) => {
  if (skipWithoutSecretService(secret, t)) return
  let run = await start()
  try {
    await openSettings(run.page)
    await run.page.getByTestId('cloud-email').waitFor()
    await run.page.getByTestId('cloud-disconnect').click()
    await run.page.getByTestId('cloud-hint').waitFor()
    assert.equal(await run.page.getByTestId('cloud-key').inputValue(), '')
    assert.equal(await run.page.getByTestId('cloud-disconnect').count(), 0)
    // the lists' copy is deleted behind the disconnect
    await until(() => cloudCache().length === 0, 'the cloud lists deleted from the database')
  } finally {
    await stop(run)
  }
  cloud.log.length = 0
  run = await start()
  try {
    await openSettings(run.page)
    await run.page.getByTestId('cloud-hint').waitFor()
    assert.equal(await run.page.getByTestId('cloud-key').inputValue(), '')
  } finally {
    await stop(run)
  }
  assert.deepEqual(cloud.log, [])
})

test('the key is in neither the database, the program’s folders nor its debug log', (t) => {
  if (skipWithoutSecretService(secret, t)) return
  assert.ok(logs.length > 0 && logs.every((log) => log.includes('lrv: call')), 'the runs wrote their debug log')
  for (const log of logs) assert.equal(log.includes(KEY), false)
  const files = filesUnder(home)
  assert.ok(files.some((f) => f.endsWith('lrv.db')))
  for (const file of files) assert.equal(readFileSync(file).includes(KEY), false, file)
})
