// The first road of a user: import tester reports, see their figures, group, rename, combine into a
// portfolio, delete, and find it all again after a restart on the same configuration folder.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog, openApp } from './pageSteps.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const fixtures = join(here, '..', 'tests', 'fixtures')
const artifacts = join(here, '..', '..', 'build', 'e2e-artifacts')

let home
let browser

// Two MetaTrader 5 reports (the second one a variant of the first on another symbol) and one
// MetaTrader 4 report, as files in the user's folder.
function writeReports() {
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const mt5 = readFileSync(join(fixtures, 'mt5-en.html'), 'utf8')
  const files = {
    'Trend EURUSD.html': mt5,
    'Trend GBPUSD.htm': mt5.replaceAll('EURUSD', 'GBPUSD'),
    // the parser's edge-case fixture, its summary set to the five orders it reads (a report whose
    // summary disagrees with its rows is refused as cut)
    'Hedgehog MT4.html': readFileSync(join(fixtures, 'mt4-en.html'), 'utf8')
      .replace('<td>Total net profit</td><td>85.00</td>', '<td>Total net profit</td><td>80.00</td>')
      .replace('<td>Total trades</td><td>4</td>', '<td>Total trades</td><td>5</td>'),
  }
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text)
  return Object.keys(files).map((name) => join(dir, name))
}

async function openBacktests(serve) {
  const opened = await openApp(browser, serve, { viewport: { width: 1500, height: 900 } })
  await opened.page.locator('.topnav [data-section="backtests"]').click()
  return opened
}

function row(page, name) {
  return page.locator('tr[data-report-id]').filter({ has: page.getByTestId('report-name').getByText(name, { exact: true }) })
}

// List figures may fill in after the rows: wait for the expected text, then compare it whole.
async function expectCell(page, name, col, text) {
  const cell = row(page, name).locator(`td[data-col="${col}"]`)
  await cell.filter({ hasText: text }).waitFor({ timeout: 10000 })
  assert.equal((await cell.textContent()).trim(), text)
}

async function select(page, name) {
  await row(page, name).locator('input[type="checkbox"]').check()
}

async function groupDialog(page, name) {
  const dialog = page.getByTestId('group-dialog')
  await dialog.locator('input').fill(name)
  await dialog.getByTestId('group-save').click()
  await dialog.waitFor({ state: 'detached' })
}

// Waits until the backtest is listed in the block of that group ('' for the ungrouped one).
async function inBlock(page, name, group) {
  await page.locator(`section.btp-block[data-group="${group}"]`).filter({ has: row(page, name) }).waitFor()
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-reports-'))
  mkdirSync(artifacts, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  if (home) rmSync(home, { recursive: true, force: true })
})


// The count line fills in as its lists load: wait for the expected text, then compare it whole.
async function expectCount(page, text) {
  await page.locator('[data-testid="bts-count"]', { hasText: text }).waitFor({ timeout: 10000 })
  assert.equal(await page.getByTestId('bts-count').textContent(), text)
}
test('reports are imported, listed, grouped, combined and deleted, and stay after a restart', async () => {
  const paths = writeReports()
  let serve = await startServe({}, { home })
  try {
    const { page, errors } = await openBacktests(serve)
    await page.getByTestId('bts-empty').waitFor()

    await page.getByTestId('import-html').click()
    await answerDialog(page, 'open', 'ok', paths.join('\n'))
    await page.getByTestId('bts-status').filter({ hasText: 'Imported: 3' }).waitFor()
    // the summary shows before the list has reloaded
    await page.locator('tr[data-report-id]').nth(2).waitFor()
    assert.equal(await page.locator('tr[data-report-id]').count(), 3)
    await expectCount(page, '3 backtests')

    // the figures computed from the deals replace the tester's own once the background fill is done
    await page.waitForFunction(() => [...document.querySelectorAll('td[data-col="pf"]')].every((td) => td.textContent.trim() !== '—'))
    await expectCell(page, 'Trend EURUSD', 'pl', '$18.45')
    await expectCell(page, 'Trend EURUSD', 'pf', '1.43')
    await expectCell(page, 'Trend GBPUSD', 'pl', '$18.45')
    await expectCell(page, 'Hedgehog MT4', 'pl', '$80.00')
    await expectCell(page, 'Hedgehog MT4', 'pf', '1.94')
    assert.equal((await row(page, 'Hedgehog MT4').locator('.badge').first().textContent()).trim(), 'MT4')

    await page.getByTestId('new-group').click()
    await groupDialog(page, 'Draft')
    await page.getByTestId('group-rename').click()
    await groupDialog(page, 'Gold set')
    await select(page, 'Hedgehog MT4')
    await page.getByTestId('bts-move-target').selectOption({ label: 'Gold set' })
    await page.getByTestId('bts-move').click()
    await page.getByTestId('bts-bulk').waitFor({ state: 'detached' })
    await inBlock(page, 'Hedgehog MT4', 'Gold set')
    await inBlock(page, 'Trend EURUSD', '')

    await select(page, 'Trend EURUSD')
    await select(page, 'Hedgehog MT4')
    await page.getByTestId('bts-make-portfolio').click()
    const modal = page.getByTestId('portfolio-modal')
    assert.equal(await modal.locator('[data-testid="pf-offers"] input[type="checkbox"]:checked').count(), 2)
    await modal.getByTestId('pf-name').fill('  Pair  ')
    await modal.getByTestId('pf-save').click()
    await modal.waitFor({ state: 'detached' })
    await expectCount(page, '3 backtests · 1 groups · 1 portfolios')

    await select(page, 'Trend GBPUSD')
    await page.getByTestId('bts-delete').click()
    assert.equal(await answerDialog(page, 'confirm', 'no'), 'Delete 1 backtest(s)? This cannot be undone.')
    assert.equal(await page.locator('tr[data-report-id]').count(), 3)
    await page.getByTestId('bts-delete').click()
    await answerDialog(page, 'confirm', 'yes')
    await row(page, 'Trend GBPUSD').waitFor({ state: 'detached' })
    assert.equal(await page.locator('tr[data-report-id]').count(), 2)

    const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'))
    assert.equal(await theme(), 'dark')
    await page.screenshot({ path: join(artifacts, 'backtests-dark.png'), fullPage: true })
    await page.getByTestId('theme-toggle').click()
    assert.equal(await theme(), 'light')
    await page.screenshot({ path: join(artifacts, 'backtests-light.png'), fullPage: true })

    assert.deepEqual(errors, [])
    await page.close()
  } finally {
    await serve.stop()
  }

  serve = await startServe({}, { home })
  try {
    const { page, errors } = await openBacktests(serve)
    // Group blocks fill in after the list: wait for a row of each block.
    await row(page, 'Trend EURUSD').waitFor()
    await row(page, 'Hedgehog MT4').waitFor()
    assert.equal(await page.locator('tr[data-report-id]').count(), 2)
    await expectCount(page, '2 backtests · 1 groups · 1 portfolios')
    await inBlock(page, 'Hedgehog MT4', 'Gold set')
    await inBlock(page, 'Trend EURUSD', '')
    await expectCell(page, 'Hedgehog MT4', 'pf', '1.94')
    assert.equal(await row(page, 'Trend GBPUSD').count(), 0)
    assert.deepEqual(errors, [])
    await page.close()
  } finally {
    await serve.stop()
  }
})
