// Steps the end-to-end tests and the benchmarks share over a serve run: a free port, the app opened
// in a page, reports imported through the page's own dialog, one start shared by a test file, calls
// over the page's IPC channel, the page's dialogs answered, screenshots in both themes and fresh
// program homes.
import { execFileSync } from 'node:child_process'
import { isDeepStrictEqual } from 'node:util'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'

// The window sizes, languages and themes the layout tests walk through.
export const SIZES = [
  { width: 1024, height: 768 },
  { width: 1440, height: 900 },
]
export const LANGS = ['en', 'ru']
export const THEMES = ['dark', 'light']

// A loopback port free just now, for a run whose page keeps its storage across restarts.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

// The printed address of a new run opened in the tab left open from the last: only the fragment
// changes, and the page loads itself again for the new run's token (a reload of the test's own
// would race that one).
export async function openNewRun(page, serve) {
  const loaded = page.waitForEvent('load')
  await page.goto(serve.address)
  await loaded
}

// A new page of `opener` (a browser or a context) on the run once the app has started, with the
// errors the page raises.
export async function openApp(opener, serve, pageOptions = {}) {
  const page = await opener.newPage(pageOptions)
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.goto(serve.address)
  await page.getByTestId('version').waitFor()
  return { page, errors }
}

// A select or a statement on the page's database, through its serve-mode channel.
export async function sqlSelect(page, query, values = []) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  return ipcCall(page, 'plugin:sql|select', { db, query, values })
}

export async function sqlExecute(page, query, values = []) {
  const db = await ipcCall(page, 'plugin:sql|load', { db: 'sqlite:lrv.db' })
  return ipcCall(page, 'plugin:sql|execute', { db, query, values })
}

// A portfolio stored straight into the database: `members` are [report id, multiplier], in order.
export async function addPortfolio(page, id, name, members) {
  await sqlExecute(page, 'INSERT INTO portfolios (id, name, description, created_at) VALUES ($1, $2, NULL, $3)', [id, name, Date.now()])
  for (const [k, [report, multiplier]] of members.entries())
    await sqlExecute(
      page,
      'INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order, filter_kind, filter_value) VALUES ($1, $2, $3, $4, NULL, NULL)',
      [id, report, multiplier, k],
    )
}

// Stores the settings in the page's local storage and reloads it, so that it starts with them.
export async function setStored(page, entries) {
  await page.evaluate((e) => {
    for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v)
  }, entries)
  await page.reload()
  await page.getByTestId('version').waitFor()
}

// The history cache folder, with a trade server on UTC: the synthetic reports print the cache's own
// times.
export async function useUtcCache(page, dir) {
  await page.evaluate((d) => {
    localStorage.setItem('lrv.duka.dir', d)
    localStorage.setItem('lrv.duka.gmt', '0')
    localStorage.setItem('lrv.duka.dst', 'off')
  }, dir)
}

// Imports the report files through the Backtests page's import dialog and waits for all of them.
// The last import's outcome is dismissed first, so that an equal count is not taken for this one.
export async function importReports(page, paths, { timeout } = {}) {
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  const dismiss = page.getByTestId('bts-status-dismiss')
  if (await dismiss.isVisible()) {
    await dismiss.click()
    await page.getByTestId('bts-status').waitFor({ state: 'detached' })
  }
  await page.getByTestId('import-html').click()
  const dialog = page.locator('[data-lrv-dialog="open"]')
  await dialog.waitFor()
  await dialog.locator('[data-lrv-dialog-input]').fill(paths.join('\n'))
  await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
  await page.getByTestId('bts-status-line').filter({ hasText: `Imported: ${paths.length}` }).waitFor({ timeout })
}

// The one start a test file shares: serve mode on a free port, a browser with a context of
// `viewport`, the app open in a page, and `reports` (name → report HTML) written into the home's
// reports folder and imported in their order. `beforeOpen(serve)` runs before the page opens. Answers
// the pieces with `reportsDir` and `stop`, which closes what was started; a failed start is stopped.
export async function startWithReports({ viewport, reports = {}, beforeOpen }) {
  const start = {}
  start.stop = async () => {
    await start.context?.close()
    await start.browser?.close()
    await start.serve?.stop()
  }
  try {
    start.serve = await startServe({}, { port: await freePort() })
    start.browser = await launchBrowser()
    start.context = await start.browser.newContext({ viewport })
    await beforeOpen?.(start.serve)
    Object.assign(start, await openApp(start.context, start.serve))
    start.reportsDir = join(start.serve.home, 'reports')
    mkdirSync(start.reportsDir, { recursive: true })
    const paths = Object.entries(reports).map(([name, html]) => {
      const path = join(start.reportsDir, `${name}.html`)
      writeFileSync(path, html)
      return path
    })
    if (paths.length > 0) await importReports(start.page, paths)
    return start
  } catch (error) {
    await start.stop()
    throw error
  }
}

// A command or SQL call over the page's serve-mode channel, with its time in the page.
export async function timedIpcCall(page, name, args) {
  return page.evaluate(
    async ([name, args]) => {
      const token = sessionStorage.getItem('lrv.serve.token')
      const t0 = performance.now()
      const r = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token },
        body: JSON.stringify(args),
      })
      const reply = await r.json()
      if (!reply.ok) throw new Error(reply.error)
      return { value: reply.value, ms: performance.now() - t0 }
    },
    [name, args],
  )
}

export async function ipcCall(page, name, args) {
  return (await timedIpcCall(page, name, args)).value
}

// Answers the page's own dialog of the kind (with `input` typed first when given); gives its message.
export async function answerDialog(page, kind, answer, input) {
  const dialog = page.locator(`[data-lrv-dialog="${kind}"]`)
  await dialog.waitFor()
  if (input !== undefined) await dialog.locator('[data-lrv-dialog-input]').fill(input)
  const text = await dialog.locator('[data-lrv-dialog-message]').textContent()
  await dialog.locator(`[data-lrv-dialog-answer="${answer}"]`).click()
  await dialog.waitFor({ state: 'detached' })
  return text
}

// Screenshots at `${path}-dark.png` and `${path}-light.png`, the theme set on the document; dark after.
export async function themeShots(page, path, options = {}) {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme)
    await page.screenshot({ path: `${path}-${theme}.png`, ...options })
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'))
}

// The top bar's button of a section.
export function sectionButton(page, name) {
  return page.getByTestId('topnav').locator(`[data-section="${name}"]`)
}

// Opens the named backtest's dashboard from the Backtests page.
export async function openBacktest(page, name) {
  await sectionButton(page, 'backtests').click()
  await page.getByTestId('report-name').getByText(name, { exact: true }).click()
  await page.getByTestId('ov-net').waitFor()
}

// Screenshots in the dark theme and, through the page's own toggle (so that the charts take the
// light colours), in the light one; dark again after.
export async function toggledThemeShots(page, path) {
  await page.screenshot({ path: `${path}-dark.png` })
  await page.getByTestId('theme-toggle').click()
  await page.locator('html[data-theme="light"]').waitFor({ state: 'attached' })
  await page.screenshot({ path: `${path}-light.png` })
  await page.getByTestId('theme-toggle').click()
  await page.locator('html[data-theme="dark"]').waitFor({ state: 'attached' })
}

// Reads `read` until it answers `want` (compared deeply) or `timeout` ms have passed, and answers
// the last reading for the assertion that follows: a view drawn a turn later, or in slices, is read
// once it stands.
export async function settled(read, want, timeout = 15000) {
  const until = Date.now() + timeout
  let value = await read()
  while (!isDeepStrictEqual(value, want) && Date.now() < until) {
    await new Promise((r) => setTimeout(r, 50))
    value = await read()
  }
  return value
}

// Reads `read` until two readings 100 ms apart agree (a layout that has stopped moving) or
// `timeout` ms have passed; answers the last reading.
export async function steady(read, timeout = 15000) {
  const until = Date.now() + timeout
  let last = await read()
  for (;;) {
    await new Promise((r) => setTimeout(r, 100))
    const value = await read()
    if (isDeepStrictEqual(value, last) || Date.now() >= until) return value
    last = value
  }
}

// Whether the machine has the command (the PDF readers of poppler-utils are optional).
export function hasTool(name) {
  try {
    execFileSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' })
    return true
  } catch {
    return false
  }
}

// Fresh program homes holding the terminals' common files folder; `removeAll` deletes every one made.
export function createHomes(prefix) {
  const homes = []
  return {
    newHome() {
      const home = mkdtempSync(join(tmpdir(), prefix))
      homes.push(home)
      mkdirSync(join(home, 'appdata', 'MetaQuotes', 'Terminal', 'Common', 'Files'), { recursive: true })
      return home
    },
    removeAll() {
      for (const home of homes.splice(0)) rmSync(home, { recursive: true, force: true })
    },
  }
}

// The data-testid of the element that holds the keyboard, or of the nearest one around it that
// has one; null when the focus is on the page's body.
export function focusedTestId(page) {
  return page.evaluate(() => {
    const el = document.activeElement
    return el && el !== document.body ? (el.closest('[data-testid]')?.dataset.testid ?? null) : null
  })
}
