// The history download page over the real core and a loopback feed: the instrument table, the
// download dialog and queue, CSV export, the cache check with its re-download, and deletion.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, truncateSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog as answerPageDialog, focusedTestId, openApp, settled, themeShots } from './pageSteps.mjs'
import { startLoopbackFeed } from './loopbackFeed.mjs'

const shots = join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results')
const HOUR = 3600
const DAY = 86400
const utc = (text) => Date.parse(`${text}Z`) / 1000
const dateText = (unix) => new Date(unix * 1000).toISOString().slice(0, 10)

let feed
let serve
let browser
let page
let cache
let errors

// EURUSD: three ticks at 10:00 on 4 March 2024 and two at 14:00 the next day, one M1 day, and the
// first-quote probe hour of 2024; GBPUSD one hour.
function fillFeed() {
  const tick = (ms, bid) => ({ ms, bid, ask: bid + 12 })
  feed.putTicks('EURUSD', utc('2024-03-04T10:00:00'), [tick(500, 108100), tick(61_000, 108110), tick(3_599_000, 108090)])
  feed.putTicks('EURUSD', utc('2024-03-05T14:00:00'), [tick(0, 108200), tick(1_000, 108210)])
  feed.putTicks('EURUSD', utc('2024-11-01T12:00:00'), [tick(0, 109000)])
  feed.putCandles('EURUSD', utc('2024-03-04T00:00:00'), [
    { seconds: 0, open: 108100, close: 108120, low: 108090, high: 108130 },
    { seconds: 60, open: 108120, close: 108150, low: 108110, high: 108160 },
  ])
  feed.putTicks('GBPUSD', utc('2024-03-04T09:00:00'), [tick(0, 127000)])
}

function cacheFiles(dir = cache) {
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, name))
    .filter((path) => statSync(path).isFile())
}

const answerDialog = (kind, answer, input) => answerPageDialog(page, kind, answer, input)

const message = () => answerDialog('message', 'ok')
const row = (symbol) => page.locator(`[data-testid="instrument-row"][data-symbol="${symbol}"]`)
const queueRow = (symbol) => page.getByTestId('queue-row').filter({ has: page.getByTestId('queue-symbol').getByText(symbol, { exact: true }) })

async function queueStatus(symbol, status) {
  await queueRow(symbol).and(page.locator(`[data-status="${status}"]`)).waitFor({ timeout: 20000 })
}

async function queueOrder() {
  return page.getByTestId('queue-symbol').allTextContents()
}

async function openDuka() {
  await page.locator('.topnav [data-section="duka"]').click()
  await page.getByTestId('instrument-table').waitFor()
}

async function leaveDuka() {
  await page.locator('.topnav [data-section="backtests"]').click()
  await page.getByTestId('instrument-table').waitFor({ state: 'detached' })
}

async function download(symbol, from, to, kind = 'ticks') {
  await row(symbol).getByTestId('row-download').click()
  const dialog = page.getByTestId('download-dialog')
  await dialog.getByTestId(`kind-${kind}`).click()
  await dialog.getByTestId('date-from').fill(from)
  await dialog.getByTestId('date-to').fill(to)
  await dialog.getByTestId('add-to-queue').click()
  await dialog.waitFor({ state: 'detached' })
}

const screenshot = (name) => themeShots(page, join(shots, `history-${name}`))

before(async () => {
  mkdirSync(shots, { recursive: true })
  feed = await startLoopbackFeed({ everyDay: ['BTCUSD'] })
  fillFeed()
  serve = await startServe({ LRV_FEED_URL: feed.url })
  cache = join(serve.home, 'Documents', 'DukaCache')
  mkdirSync(cache, { recursive: true })
  browser = await launchBrowser()
  ;({ page, errors } = await openApp(browser, serve, { viewport: { width: 1400, height: 900 } }))
})

after(async () => {
  await browser?.close()
  await serve?.stop()
  await feed?.stop()
})

test('without a cache folder the page warns and only downloads can start', async () => {
  await openDuka()
  await page.getByTestId('no-dir').waitFor()
  assert.equal(await page.getByTestId('check-all').count(), 0)
  assert.equal((await row('EURUSD').getByTestId('cell-ticks').textContent()).trim(), '— — —')
  assert.equal((await row('EURUSD').getByTestId('cell-size').textContent()).trim(), '—')
  assert.equal(await row('EURUSD').getByTestId('row-csv').isDisabled(), true)
  assert.equal(await row('EURUSD').getByTestId('row-clear').isDisabled(), true)
  await row('EURUSD').getByTestId('row-download').click()
  await page.getByTestId('add-to-queue').click()
  assert.equal(await message(), 'Download folder not set (Settings → Dukascopy)')
  await page.getByTestId('download-dialog').getByTestId('dialog-cancel').click()
  await leaveDuka()
  await page.evaluate((dir) => localStorage.setItem('lrv.duka.dir', dir), cache)
})

test('nine groups are listed, search narrows the rows and group labels follow the language', async () => {
  await page.evaluate(() => localStorage.setItem('lrv.duka.groupFilter', 'bonds'))
  await openDuka()
  const labels = await page.getByTestId('group-label').allTextContents()
  assert.deepEqual(labels, [
    'Forex Major',
    'Forex Minor',
    'Forex Exotic',
    'Metals',
    'Energies',
    'Indices',
    'Commodities',
    'Crypto',
    'US Stocks',
  ])
  assert.equal(await page.getByTestId('group-filter').inputValue(), 'all')
  assert.equal(await page.getByTestId('instrument-row').count(), 105)
  await page.getByTestId('duka-search').fill('  gold ')
  assert.deepEqual(await page.locator('[data-testid="instrument-row"]').evaluateAll((rows) => rows.map((r) => r.dataset.symbol)), [
    'XAUUSD',
    'XAUEUR',
  ])
  await page.getByTestId('duka-search').fill('')
  await page.getByTestId('group-filter').selectOption('metals')
  assert.equal(await page.getByTestId('instrument-row').count(), 5)
  assert.equal(await page.evaluate(() => localStorage.getItem('lrv.duka.groupFilter')), 'metals')
  await page.getByTestId('group-filter').selectOption('all')

  await page.evaluate(() => localStorage.setItem('lrv.lang', 'ru'))
  await page.reload()
  await page.getByTestId('instrument-table').waitFor()
  assert.equal(await page.getByTestId('group-label').first().textContent(), 'Форекс мажоры')
  assert.equal(await page.getByTestId('group-filter').locator('option').nth(4).textContent(), 'Металлы')
  await page.evaluate(() => localStorage.setItem('lrv.lang', 'de'))
  await page.reload()
  await page.getByTestId('instrument-table').waitFor()
  assert.equal(await page.getByTestId('group-label').first().textContent(), 'Forex Major')
  await page.evaluate(() => localStorage.setItem('lrv.lang', 'en'))
  await page.reload()
  await page.getByTestId('instrument-table').waitFor()
})

test('a download from the dialog runs through the queue and the row shows what is cached', async () => {
  await row('EURUSD').getByTestId('row-download').click()
  const dialog = page.getByTestId('download-dialog')
  const now = Date.now() / 1000
  await dialog.getByTestId('preset-month').click()
  assert.equal(await dialog.getByTestId('date-from').inputValue(), dateText(now - 31 * DAY))
  assert.equal(await dialog.getByTestId('date-to').inputValue(), dateText(now - DAY))
  await dialog.getByTestId('preset-all').click()
  assert.equal(await dialog.getByTestId('date-from').inputValue(), '2003-01-01')
  // The feed's own record of EURUSD's history start: its first tick hour, not a probed year.
  await dialog.getByTestId('detect').click()
  await dialog.getByTestId('first-quote').filter({ hasText: '2024-03-04' }).waitFor({ timeout: 20000 })
  assert.equal(await dialog.getByTestId('date-from').inputValue(), '2024-03-04')
  assert.ok(!feed.requests.some((u) => /\/10\/\d\d\/\d\dh_ticks\.bi5$/.test(u)), 'no year was probed')
  await screenshot('download-dialog')

  // a range that ends today is cut to yesterday, so one starting today is empty
  await dialog.getByTestId('date-from').fill(dateText(now))
  await dialog.getByTestId('date-to').fill(dateText(now + DAY))
  await dialog.getByTestId('add-to-queue').click()
  assert.equal(await message(), 'Invalid date range')

  await dialog.getByTestId('date-from').fill('2024-03-04')
  await dialog.getByTestId('date-to').fill('2024-03-05')
  await dialog.getByTestId('add-to-queue').click()
  await dialog.waitFor({ state: 'detached' })
  await page.getByTestId('queue-panel').waitFor()
  await queueStatus('EURUSD', 'done')
  assert.equal(await queueRow('EURUSD').getByTestId('queue-percent').textContent(), '100%')
  assert.equal(await queueRow('EURUSD').getByTestId('queue-status').textContent(), 'done')
  assert.equal(await queueRow('EURUSD').getByTestId('queue-ticks').textContent(), '5')
  assert.notEqual(await queueRow('EURUSD').getByTestId('queue-bytes').textContent(), '—')
  // the idle queue refreshes the coverage of every row
  await row('EURUSD').getByTestId('cell-ticks').filter({ hasText: '2024-03-04 — 2024-03-05' }).waitFor()
  assert.notEqual((await row('EURUSD').getByTestId('cell-size').textContent()).trim(), '—')
  assert.equal((await row('EURUSD').getByTestId('cell-m1').textContent()).trim(), '— — —')
  assert.equal(await row('EURUSD').getByTestId('row-csv').isDisabled(), false)
  assert.equal(cacheFiles().filter((p) => p.endsWith('.fxtick')).length, 48)

  await download('EURUSD', '2024-03-04', '2024-03-04', 'm1')
  await row('EURUSD').getByTestId('cell-m1').filter({ hasText: '2024-03-04 — 2024-03-04' }).waitFor({ timeout: 20000 })
  await page.getByTestId('queue-toggle').filter({ hasText: 'Queue (2)' }).waitFor()
  await screenshot('table-queue')
})

test('closing the dialog stops a detection that waits on the feed', async () => {
  const asked = () => feed.requests.filter((u) => u.startsWith('/datafeed/GBPUSD/'))
  feed.hold()
  await row('GBPUSD').getByTestId('row-download').click()
  const dialog = page.getByTestId('download-dialog')
  await dialog.getByTestId('detect').click()
  await dialog.getByTestId('first-quote').filter({ hasText: '…' }).waitFor()
  while (asked().length === 0) await page.waitForTimeout(20)
  await dialog.getByTestId('dialog-cancel').click()
  await dialog.waitFor({ state: 'detached' })
  feed.release()
  // The feed's record of the history start was the last request: no year is probed after it.
  await page.waitForTimeout(1000)
  assert.deepEqual(asked(), ['/datafeed/GBPUSD/metadata/HistoryStart.bi5'])
})

test('the queue is stopped, reordered, resumed, pruned and cleared', async () => {
  feed.hold()
  await download('GBPUSD', '2024-03-04', '2024-03-05')
  await queueStatus('GBPUSD', 'running')
  await download('USDJPY', '2024-03-04', '2024-03-04')
  await download('USDCHF', '2024-03-04', '2024-03-04')
  await queueStatus('USDCHF', 'pending')
  assert.deepEqual(await queueOrder(), ['EURUSD', 'EURUSD', 'GBPUSD', 'USDJPY', 'USDCHF'])

  await queueRow('USDCHF').getByTestId('queue-grip').dragTo(queueRow('USDJPY'))
  await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="queue-symbol"]')].map((e) => e.textContent).join() === 'EURUSD,EURUSD,GBPUSD,USDCHF,USDJPY')
  await screenshot('queue-running')

  await page.getByTestId('queue-cancel-all').click()
  feed.release()
  await queueStatus('GBPUSD', 'cancelled')
  await queueStatus('USDCHF', 'cancelled')
  await queueStatus('USDJPY', 'cancelled')
  assert.equal(await queueRow('GBPUSD').getByTestId('queue-resume').count(), 1)

  await queueRow('USDCHF').getByTestId('queue-resume').click()
  await queueStatus('USDCHF', 'done')
  // the feed has no USDCHF hour: the job ends without a tick, and says so
  assert.equal(await queueRow('USDCHF').getByTestId('queue-status').textContent(), 'no data')
  assert.equal(await queueRow('USDCHF').getByTestId('queue-ticks').textContent(), '0')
  await queueRow('USDJPY').getByTestId('queue-remove').click()
  await queueRow('USDJPY').waitFor({ state: 'detached' })
  await page.getByTestId('queue-toggle').click()
  await page.getByTestId('queue-panel').waitFor({ state: 'detached' })
  await page.getByTestId('queue-toggle').click()
  await page.getByTestId('queue-clear-finished').click()
  await page.getByTestId('queue-panel').waitFor({ state: 'detached' })
  assert.equal(await page.getByTestId('queue-toggle').count(), 0)
})

test('a stored queue with only finished jobs shows its count and starts no poll after a return', async () => {
  await download('AUDUSD', '2024-03-04', '2024-03-04')
  await queueStatus('AUDUSD', 'done')
  await leaveDuka()
  await openDuka()
  await page.getByTestId('queue-toggle').filter({ hasText: 'Queue (1)' }).waitFor()
  assert.equal(await page.getByTestId('queue-panel').count(), 0)
  await page.getByTestId('queue-toggle').click()
  await page.getByTestId('queue-clear-finished').click()
  await page.getByTestId('queue-panel').waitFor({ state: 'detached' })
})

test('CSV export writes the cached ticks with the chosen offset', async () => {
  await row('EURUSD').getByTestId('row-csv').click()
  const dialog = page.getByTestId('csv-dialog')
  // M1 is cached, so the dialog starts on it with its dates
  assert.equal(await dialog.getByTestId('csv-from').inputValue(), '2024-03-04')
  await dialog.getByTestId('csv-kind-ticks').click()
  assert.equal(await dialog.getByTestId('csv-from').inputValue(), '2024-03-04')
  assert.equal(await dialog.getByTestId('csv-to').inputValue(), '2024-03-05')
  assert.equal(await dialog.getByTestId('csv-gmt').inputValue(), '2')
  assert.equal(await dialog.getByTestId('csv-dst').inputValue(), 'us')
  // with no digits stored the field starts at the instrument's own
  assert.equal(await dialog.getByTestId('csv-digits').inputValue(), '5')
  await dialog.getByTestId('csv-gmt').selectOption('3')
  await dialog.getByTestId('csv-dst').selectOption('off')
  await screenshot('csv-dialog')

  await dialog.getByTestId('csv-from').fill('2024-03-06')
  await dialog.getByTestId('csv-to').fill('')
  await dialog.getByTestId('csv-export').click()
  assert.equal(await message(), 'Invalid date range')

  await dialog.getByTestId('csv-from').fill('')
  await dialog.getByTestId('csv-export').click()
  const out = join(serve.home, 'Documents', 'EURUSD ticks.csv')
  await answerDialog('save', 'ok', out)
  assert.equal(await message(), 'Exported 5')
  await dialog.waitFor({ state: 'detached' })
  const lines = readFileSync(out, 'utf8').trim().split('\n')
  assert.equal(lines.length, 5)
  // 10:00:00.500 UTC three hours later, prices with the instrument's five digits
  assert.equal(lines[0], '2024.03.04 13:00:00.500,1.08100,1.08112,,1.00')
  assert.ok(lines[4].startsWith('2024.03.05 17:00:01.000,1.08210,'))
  assert.equal(await page.evaluate(() => localStorage.getItem('lrv.duka.csvdigits')), null)

  // a stored value is kept as it is
  await row('EURUSD').getByTestId('row-csv').click()
  await dialog.getByTestId('csv-digits').fill('3')
  await dialog.getByTestId('dialog-cancel').click()
  await row('EURUSD').getByTestId('row-csv').click()
  assert.equal(await dialog.getByTestId('csv-digits').inputValue(), '3')
  await dialog.getByTestId('dialog-cancel').click()
  assert.equal(await page.evaluate(() => localStorage.getItem('lrv.duka.csvdigits.EURUSD')), '3')
  await page.evaluate(() => localStorage.removeItem('lrv.duka.csvdigits.EURUSD'))
  await row('EURUSD').getByTestId('row-csv').click()
  assert.equal(await dialog.getByTestId('csv-digits').inputValue(), '5')
  await dialog.getByTestId('dialog-cancel').click()
})

test('a damaged cache file is found by the check and downloaded again', async () => {
  const damaged = join(cache, 'EURUSD', '2024', '02', '04', '10.fxtick')
  const size = statSync(damaged).size
  truncateSync(damaged, size - 5)
  const checked = cacheFiles().length
  // started from the keyboard, each check gives the keyboard back to its button past its message
  await page.getByTestId('check-all').focus()
  await page.keyboard.press('Enter')
  assert.equal(await message(), `Broken: 1 of ${checked}. Queued for re-download: 1.\nEURUSD ticks 2024-03-04 10:00`)
  assert.equal(await settled(() => focusedTestId(page), 'check-all'), 'check-all')
  await queueStatus('EURUSD', 'done')
  assert.equal(statSync(damaged).size, size)

  const rowCheck = row('EURUSD').getByTestId('row-check')
  await rowCheck.focus()
  await page.keyboard.press('Enter')
  const eurusdFiles = cacheFiles(join(cache, 'EURUSD')).length
  assert.equal(await message(), `Checked ${eurusdFiles} files. No broken files found.`)
  const holdsRowCheck = () => rowCheck.evaluate((el) => el === document.activeElement)
  assert.equal(await settled(holdsRowCheck, true), true)
})

test('deleting by a to date alone, then all history at once, keeps a stray file', async () => {
  await row('EURUSD').getByTestId('row-clear').click()
  const dialog = page.getByTestId('clear-dialog')
  await dialog.getByTestId('clear-scope-range').click()
  assert.equal(await dialog.getByTestId('clear-from').inputValue(), '2024-03-04')
  assert.equal(await dialog.getByTestId('clear-to').inputValue(), '2024-03-05')
  // a from date alone ends at the last cached hour: one after it has nothing to delete up to
  await dialog.getByTestId('clear-from').fill('2024-03-06')
  await dialog.getByTestId('clear-to').fill('')
  await dialog.getByTestId('clear-do').click()
  assert.equal(await message(), 'Invalid date range')
  await screenshot('clear-dialog')

  // only a to date: every tick hour up to its end
  await dialog.getByTestId('clear-from').fill('')
  await dialog.getByTestId('clear-to').fill('2024-03-04')
  await dialog.getByTestId('clear-what-ticks').click()
  await dialog.getByTestId('clear-do').click()
  assert.equal(await message(), 'Files deleted: 24')
  await dialog.waitFor({ state: 'detached' })
  assert.equal(existsSync(join(cache, 'EURUSD', '2024', '02', '04')), true)
  assert.equal(readdirSync(join(cache, 'EURUSD', '2024', '02', '04')).length, 0)

  // a file manager's file in the symbol folder stays, and so does the folder holding it
  const stray = join(cache, 'EURUSD', '2024', '.directory')
  writeFileSync(stray, '[Desktop Entry]\n')
  const files = cacheFiles(join(cache, 'EURUSD')).length - 1
  await row('EURUSD').getByTestId('row-clear').click()
  await dialog.getByTestId('clear-do').click()
  assert.equal(await message(), `Files deleted: ${files}`)
  await dialog.waitFor({ state: 'detached' })
  assert.deepEqual(cacheFiles(join(cache, 'EURUSD')), [stray])
  assert.deepEqual(readdirSync(join(cache, 'EURUSD', '2024')), ['.directory'])
  await row('EURUSD').getByTestId('cell-ticks').filter({ hasText: '— — —' }).waitFor()
  assert.equal((await row('EURUSD').getByTestId('cell-m1').textContent()).trim(), '— — —')
  assert.equal((await row('EURUSD').getByTestId('cell-size').textContent()).trim(), '—')
  assert.deepEqual(errors, [])
})

test('a weekend downloads as hours without data', async () => {
  // GBPUSD's history starts on the Friday before: the feed answers the hours of Saturday and of Sunday
  // until 22:00 with empty bodies, the two after them with 404.
  feed.putTicks('GBPUSD', utc('2024-03-01T21:00:00'), [{ ms: 0, bid: 127100, ask: 127112 }])
  const counted = page.waitForResponse(
    async (r) => r.url().endsWith('/ipc/duka_coverage') && (await r.json()).value?.hours_cached >= 48,
  )
  await download('GBPUSD', '2024-03-02', '2024-03-03')
  await queueStatus('GBPUSD', 'done')
  assert.equal(await queueRow('GBPUSD').getByTestId('queue-status').textContent(), 'no data')
  const weekend = cacheFiles(join(cache, 'GBPUSD', '2024', '02')).filter((p) => /[/\\]0[23][/\\]\d\d\.fxtick$/.test(p))
  assert.equal(weekend.length, 48)
  assert.ok(weekend.every((p) => statSync(p).size === 4))
  // the marks of hours without data are no size on the instrument's row
  await counted
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())))
  assert.equal((await row('GBPUSD').getByTestId('cell-size').textContent()).trim(), '—')
})

test('an empty answer for a trading hour is asked again and its ticks are cached', async () => {
  const hour = utc('2024-03-05T10:00:00')
  feed.putTicks('USDCAD', hour, [{ ms: 0, bid: 135000, ask: 135012 }, { ms: 5, bid: 135001, ask: 135013 }])
  feed.emptyOnce('USDCAD', hour)
  await download('USDCAD', '2024-03-05', '2024-03-05')
  await queueStatus('USDCAD', 'done')
  assert.equal(await queueRow('USDCAD').getByTestId('queue-ticks').textContent(), '2')
  assert.equal(feed.requests.filter((u) => u === '/datafeed/USDCAD/2024/02/05/10h_ticks.bi5').length, 2)
  assert.equal(await queueRow('USDCAD').getByTestId('queue-slots').textContent(), '24 / 24')
})

test('a crypto instrument downloads its weekend hours, an empty one asked again', async () => {
  const saturday = utc('2024-03-02T12:00:00')
  feed.putTicks('BTCUSD', saturday, [{ ms: 0, bid: 620000, ask: 620010 }])
  feed.putTicks('BTCUSD', saturday + HOUR, [{ ms: 0, bid: 620100, ask: 620110 }])
  feed.emptyOnce('BTCUSD', saturday + HOUR)
  await download('BTCUSD', '2024-03-02', '2024-03-02')
  await queueStatus('BTCUSD', 'done')
  assert.equal(await queueRow('BTCUSD').getByTestId('queue-ticks').textContent(), '2')
})

test('while the feed asks for a pause the queue row says so, then the job goes on', async () => {
  feed.putTicks('NZDUSD', utc('2024-03-04T10:00:00'), [{ ms: 0, bid: 61000, ask: 61012 }])
  feed.pauseFor(3)
  await download('NZDUSD', '2024-03-04', '2024-03-04')
  const status = queueRow('NZDUSD').getByTestId('queue-status')
  await status.filter({ hasText: /^rate limited \(503\): waiting \d+ s( · \d+m)?$/ }).waitFor({ timeout: 20000 })
  await screenshot('queue-waiting')
  // Once throttled, the feed's pace is a request a second: the slots done show the job moving.
  await queueRow('NZDUSD').getByTestId('queue-slots').filter({ hasText: /^([1-9]|1\d) \/ 24$/ }).waitFor({ timeout: 20000 })
  await queueRow('NZDUSD').and(page.locator('[data-status="done"]')).waitFor({ timeout: 60000 })
  assert.equal(await queueRow('NZDUSD').getByTestId('queue-ticks').textContent(), '1')
})

test("the firewall's captcha ends the job at once, connections closed without an answer once they persist", async () => {
  // Closes wait out the backoff (2, 4, 8, 16 s): the one 30 s after the first is the refusal.
  for (const [symbol, kind, line, wait] of [
    ['AUDUSD', 'captcha', 'the feed refused the download: a browser challenge (HTTP 405, x-amzn-waf-action: captcha)', 20000],
    ['EURGBP', 'close', 'the feed refused the download: it closed the connections without answering', 60000],
    ['EURCHF', 'page', 'the feed refused the download: a web page instead of the file (HTTP 200)', 20000],
  ]) {
    feed.refuse(kind)
    const before = feed.requests.length
    await download(symbol, '2024-03-04', '2024-03-10')
    await queueRow(symbol).and(page.locator('[data-status="error"]')).waitFor({ timeout: wait })
    feed.refuse(null)
    assert.equal(await queueRow(symbol).getByTestId('queue-status').getAttribute('title'), line)
    assert.equal(await queueRow(symbol).getByTestId('queue-status').textContent(), `error: ${line}`)
    assert.ok(feed.requests.length - before <= 8, `${symbol}: ${feed.requests.length - before} requests`)
  }
  // At 1024 px on the Russian page the reason is read whole beside the page's word for the failure.
  await page.setViewportSize({ width: 1024, height: 768 })
  await page.evaluate(() => localStorage.setItem('lrv.lang', 'ru'))
  await page.reload()
  await page.getByTestId('queue-toggle').click()
  const failed = queueRow('AUDUSD').getByTestId('queue-status')
  await failed.waitFor()
  assert.equal(
    await failed.textContent(),
    'ошибка: the feed refused the download: a browser challenge (HTTP 405, x-amzn-waf-action: captcha)',
  )
  const cut = await failed.evaluate((el) => ({ wide: el.scrollWidth - el.clientWidth, tall: el.scrollHeight - el.clientHeight }))
  assert.deepEqual(cut, { wide: 0, tall: 0 }, 'the reason is not cut')
  await screenshot('queue-failed-1024-ru')
  await page.evaluate(() => localStorage.setItem('lrv.lang', 'en'))
  await page.setViewportSize({ width: 1400, height: 900 })
  await page.reload()
  await page.getByTestId('queue-toggle').click()
  await queueRow('AUDUSD').waitFor()
  // The first quote of a feed that answers web pages says it refused, not "no data".
  feed.refuse('page')
  await row('EURCHF').getByTestId('row-download').click()
  const dialog = page.getByTestId('download-dialog')
  await dialog.getByTestId('detect').click()
  await dialog
    .getByTestId('first-quote')
    .filter({ hasText: 'the feed refused the request: a web page instead of the file (HTTP 200)' })
    .waitFor({ timeout: 20000 })
  feed.refuse(null)
  await dialog.getByTestId('dialog-cancel').click()
  assert.deepEqual(errors, [])
})
