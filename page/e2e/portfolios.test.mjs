// Portfolios end to end: the list page with figures that fill in, member tables, editing, groups
// and deletions behind their questions; a portfolio read as one account on its dashboard; and the
// side and bottom lists beside an open dashboard, their placement, folds and ticks across a restart.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog, freePort, importReports, openApp } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

let home
let browser
let port

// Three backtests of known trades; Gamma's run starts on a later day than the others.
const alpha = syntheticTrades(30)
const beta = syntheticTrades(20)
const gamma = syntheticTrades(12)
const sum = (list) => list.reduce((a, t) => a + t.profit, 0)

function grouped(v, decimals) {
  return Math.abs(v).toLocaleString('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals })
}

// "-$1,234.50" as the lists write money; "+$1,234.5" as the overview writes a signed amount.
const amount = (v) => `${v < 0 ? '-' : ''}$${grouped(v, 2)}`
const signed = (v) => `${v > 0 ? '+' : v < 0 ? '-' : ''}$${grouped(v, 1)}`

const section = (page, key) => page.getByTestId('topnav').locator(`[data-section="${key}"]`).click()

const answerConfirm = async (page, answer) => (await answerDialog(page, 'confirm', answer)).trim()

const pfRow = (page, name) => page.getByTestId('pf-row').filter({ has: page.getByTestId('pf-name').getByText(name, { exact: true }) })
const pfCell = async (page, name, col) => (await pfRow(page, name).locator(`td[data-col="${col}"]`).textContent()).trim()

async function tile(page, index) {
  const card = page.getByTestId('kpi').nth(index)
  return [(await card.getByTestId('kpi-value').textContent()).trim(), (await card.getByTestId('kpi-line').textContent()).trim()]
}

async function bothThemes(page, name) {
  await page.screenshot({ path: join(shots, `${name}-dark.png`), fullPage: true })
  await page.getByTestId('theme-toggle').click()
  await page.screenshot({ path: join(shots, `${name}-light.png`), fullPage: true })
  await page.getByTestId('theme-toggle').click()
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-portfolios-'))
  mkdirSync(shots, { recursive: true })
  port = await freePort()
  browser = await launchBrowser()
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const serve = await startServe({}, { home, port })
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } })
  try {
    const { page } = await openApp(context, serve)
    const paths = [
      ['Alpha', alpha],
      ['Beta', beta],
      ['Gamma', gamma],
    ].map(([name, trades]) => {
      const path = join(dir, `${name}.html`)
      writeFileSync(path, syntheticReport(trades, { expert: name }))
      return path
    })
    await importReports(page, paths)
    // the backtests' own list figures, which the member tables show, are stored before the tests
    await page.waitForFunction(() => {
      const cells = [...document.querySelectorAll('td[data-col="stab"]')]
      return cells.length === 3 && cells.every((c) => c.textContent.trim() !== '—')
    })
  } finally {
    await context.close()
    await serve.stop()
  }
})

after(async () => {
  await browser?.close()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('the Portfolios section lists, fills in, expands, edits, regroups and deletes behind its questions', async () => {
  const serve = await startServe({}, { home, port })
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    await section(page, 'portfolios')
    await page.getByTestId('pfs-empty').getByText('No portfolios yet').waitFor()

    // a new portfolio: Alpha twice, Beta once
    await page.getByTestId('pfs-new-portfolio').click()
    const modal = page.getByTestId('portfolio-modal')
    await modal.getByTestId('pf-name').fill('Blend')
    const offer = (name) => modal.getByTestId('pf-offers').locator('label').filter({ hasText: name })
    await offer('Alpha').locator('input[type="checkbox"]').check()
    await offer('Alpha').locator('input[type="number"]').fill('2')
    await offer('Beta').locator('input[type="checkbox"]').check()
    await modal.getByTestId('pf-save').click()
    await modal.waitFor({ state: 'detached' })
    const blendPl = 2 * sum(alpha) + sum(beta)
    await pfRow(page, 'Blend').locator('td[data-col="pl"]').filter({ hasText: amount(blendPl) }).waitFor()
    assert.equal(await pfCell(page, 'Blend', 'tr'), '50')
    assert.equal(await pfCell(page, 'Blend', 'tr2'), '2')

    // its members, opened from the row
    await pfRow(page, 'Blend').locator('td[data-col="tr2"]').click()
    const memberRows = page.getByTestId('pf-member')
    assert.deepEqual(
      await memberRows.evaluateAll((rows) => rows.map((r) => [r.cells[0].textContent.trim(), r.querySelector('[data-testid="pf-member-name"]').textContent.trim()])),
      [
        ['×2', 'Alpha'],
        ['×1', 'Beta'],
      ],
    )
    assert.equal((await memberRows.first().locator('td[data-col="pl"]').textContent()).trim(), amount(sum(alpha)))
    await bothThemes(page, 'portfolios-list')

    // edit: a new name and Gamma added; the figures are computed again
    await pfRow(page, 'Blend').getByTestId('pf-edit').click()
    await modal.getByTestId('pf-name').fill('Blend plus')
    await offer('Gamma').locator('input[type="checkbox"]').check()
    await modal.getByTestId('pf-save').click()
    await pfRow(page, 'Blend plus').locator('td[data-col="pl"]').filter({ hasText: amount(blendPl + sum(gamma)) }).waitFor()
    assert.equal(await pfCell(page, 'Blend plus', 'tr2'), '3')
    assert.equal(await page.getByTestId('pf-member').count(), 3)

    // a group, and the portfolio moved into it
    await page.getByTestId('pfs-new-group').click()
    await page.getByTestId('group-name-input').fill('Metals')
    await page.getByTestId('group-save').click()
    await pfRow(page, 'Blend plus').getByTestId('pf-check').check()
    await page.getByTestId('pfs-move-target').selectOption({ label: 'Metals' })
    await page.getByTestId('pfs-move').click()
    await page.locator('[data-testid="pfs-block"][data-group="Metals"]').getByTestId('pf-row').waitFor()
    assert.equal((await page.getByTestId('pfs-count').textContent()).trim(), '1 portfolios · 1 groups')

    // a second portfolio deleted from the bulk bar: no keeps it, yes deletes it
    await page.getByTestId('pfs-new-portfolio').click()
    await modal.getByTestId('pf-name').fill('Solo')
    await offer('Gamma').locator('input[type="checkbox"]').check()
    await modal.getByTestId('pf-save').click()
    await pfRow(page, 'Solo').waitFor()
    await pfRow(page, 'Solo').getByTestId('pf-check').check()
    await page.getByTestId('pfs-delete').click()
    assert.equal(await answerConfirm(page, 'no'), 'Delete 1 portfolio(s)? Backtests themselves stay.')
    assert.equal(await pfRow(page, 'Solo').count(), 1)
    await page.getByTestId('pfs-delete').click()
    await answerConfirm(page, 'yes')
    await pfRow(page, 'Solo').waitFor({ state: 'detached' })

    // the group deleted behind its question: the portfolio becomes ungrouped
    await page.getByTestId('pfs-group-delete').click()
    assert.equal(await answerConfirm(page, 'yes'), 'Delete group "Metals"? Portfolios will become ungrouped.')
    await page.locator('[data-testid="pfs-block"][data-group="Metals"]').waitFor({ state: 'detached' })
    assert.equal(await pfRow(page, 'Blend plus').count(), 1)

    // a row deleted behind its own question, a copy first
    await page.getByTestId('pfs-new-portfolio').click()
    await modal.getByTestId('pf-name').fill('Copy')
    await offer('Beta').locator('input[type="checkbox"]').check()
    await modal.getByTestId('pf-save').click()
    await pfRow(page, 'Copy').getByTestId('pf-delete').click()
    assert.equal(await answerConfirm(page, 'yes'), 'Delete portfolio "Copy"? Backtests themselves stay.')
    await pfRow(page, 'Copy').waitFor({ state: 'detached' })
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('a portfolio opens as one account with its member chips and figures from its merged trades', async () => {
  const serve = await startServe({}, { home, port })
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } })
  try {
    const { page, errors } = await openApp(context, serve)
    await section(page, 'portfolios')
    await pfRow(page, 'Blend plus').getByTestId('pf-name').click()
    await page.getByTestId('pf-legend').waitFor()
    assert.equal(await page.getByTestId('pf-title').textContent(), 'Blend plus')
    assert.deepEqual(
      await page.getByTestId('pf-chip').evaluateAll((chips) =>
        chips.map((c) => `${c.querySelector('[data-testid="pf-chip-name"]').textContent} ${c.querySelector('[data-testid="pf-chip-mul"]').textContent}`),
      ),
      ['Alpha ×2', 'Beta ×1', 'Gamma ×1'],
    )
    const net = 2 * sum(alpha) + sum(beta) + sum(gamma)
    await page.getByTestId('ov-net').filter({ hasText: signed(net) }).waitFor()
    assert.equal(await page.getByTestId('ov-net').textContent(), signed(net))
    assert.deepEqual(await tile(page, 0), ['$40,000', `Final balance $${(40000 + net).toLocaleString('en-US')}`])
    assert.equal((await tile(page, 1))[0], '62')
    assert.deepEqual(await tile(page, 7), ['—', 'after M1 reconstruction'])
    await page.setViewportSize({ width: 1360, height: 1700 })
    await bothThemes(page, 'portfolio-dashboard')
    await page.setViewportSize({ width: 1360, height: 900 })

    await page.locator('[data-tab="trades"]').click()
    await page.getByTestId('tl-total').filter({ hasText: '62 trades' }).waitFor()

    // the member curves on the equity chart: hidden and shown again from the legend
    await page.locator('[data-tab="equity"]').click()
    await page.getByTestId('equity-chart').waitFor()
    const curve = (name) => page.getByTestId('eq-member').filter({ hasText: name })
    assert.deepEqual(await page.getByTestId('eq-member').allTextContents(), ['Alpha', 'Beta', 'Gamma'])
    await curve('Beta').click()
    assert.deepEqual(await page.getByTestId('eq-member').evaluateAll((chips) => chips.map((c) => c.dataset.off)), ['false', 'true', 'false'])
    await page.screenshot({ path: join(shots, 'portfolio-equity-dark.png') })
    await curve('Beta').click()
    assert.equal(await curve('Beta').getAttribute('data-off'), 'false')

    // a chip opens its backtest in the backtests section
    await page.locator('[data-tab="overview"]').click()
    await page.getByTestId('pf-chip').filter({ hasText: 'Beta' }).click()
    await page.getByTestId('dash-title').filter({ hasText: 'Beta' }).waitFor()
    assert.equal(await page.getByTestId('topnav').locator('.active').getAttribute('data-section'), 'backtests')
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
    await serve.stop()
  }
})

test('beside an open backtest the lists change place, keep folds and ticks across a restart, and ask before deleting', async () => {
  const context = await browser.newContext({ viewport: { width: 1360, height: 900 } })
  let serve = await startServe({}, { home, port })
  try {
    const { page, errors } = await openApp(context, serve)
    await section(page, 'backtests')
    await page.getByTestId('report-name').getByText('Alpha', { exact: true }).click()
    await page.getByTestId('ov-net').waitFor()
    const bottom = page.getByTestId('bottom-panel')
    await bottom.waitFor()
    const bottomRow = (name) => bottom.getByTestId('bottom-row').filter({ has: page.locator('td[data-col="name"]', { hasText: name }) })
    assert.equal(await bottomRow('Alpha').getAttribute('data-active'), 'true')

    // a quick portfolio of two ticked rows
    await bottomRow('Beta').getByTestId('bottom-check').check()
    await bottomRow('Gamma').getByTestId('bottom-check').check()
    assert.equal((await bottom.getByTestId('bottom-quick-portfolio').textContent()).trim(), 'New portfolio (2)')
    await bottom.getByTestId('bottom-quick-portfolio').click()
    await bottom.getByTestId('bottom-tab-portfolios').click()
    await bottom.locator('td[data-col="name"]').getByText('Portfolio (2)', { exact: true }).waitFor()
    await bottom.getByTestId('bottom-tab-backtests').click()
    assert.equal(await bottom.getByTestId('bottom-check').evaluateAll((boxes) => boxes.filter((b) => b.checked).length), 0)

    // a tick, then the list as a sidebar with its ungrouped bucket folded
    await bottomRow('Gamma').getByTestId('bottom-check').check()
    await bottom.getByTestId('bottom-to-sidebar').click()
    const sidebar = page.getByTestId('sidebar')
    await sidebar.waitFor()
    await page.screenshot({ path: join(shots, 'lists-sidebar-dark.png') })
    assert.equal(await sidebar.locator('[data-testid="sidebar-entry"][data-active="true"] [data-testid="sidebar-name"]').textContent(), 'Alpha')
    await sidebar.locator('[data-key="__ungrouped"] [data-testid="sidebar-bucket-head"]').click()
    assert.equal(await sidebar.getByTestId('sidebar-entry').count(), 0)
    await page.close()
    await serve.stop()

    serve = await startServe({}, { home, port })
    const again = await openApp(context, serve)
    const p2 = again.page
    await section(p2, 'backtests')
    await p2.getByTestId('report-name').getByText('Beta', { exact: true }).click()
    const sidebar2 = p2.getByTestId('sidebar')
    await sidebar2.waitFor()
    assert.equal(await sidebar2.getByTestId('sidebar-entry').count(), 0)
    await sidebar2.locator('[data-key="__ungrouped"] [data-testid="sidebar-bucket-head"]').click()
    await sidebar2.getByTestId('sidebar-entry').first().waitFor()
    assert.equal(await sidebar2.locator('[data-testid="sidebar-entry"][data-active="true"] [data-testid="sidebar-name"]').textContent(), 'Beta')
    await sidebar2.getByTestId('sidebar-to-bottom').click()
    const bottom2 = p2.getByTestId('bottom-panel')
    await bottom2.waitFor()
    await p2.screenshot({ path: join(shots, 'lists-bottom-dark.png') })
    const row2 = (name) => bottom2.getByTestId('bottom-row').filter({ has: p2.locator('td[data-col="name"]', { hasText: name }) })
    assert.equal(await row2('Gamma').getByTestId('bottom-check').isChecked(), true)

    // the bin asks with the count, deletes only on yes
    await bottom2.getByTestId('bottom-delete').click()
    assert.equal(await answerConfirm(p2, 'no'), 'Delete 1 backtest(s)? This cannot be undone.')
    assert.equal(await row2('Gamma').count(), 1)
    await bottom2.getByTestId('bottom-delete').click()
    await answerConfirm(p2, 'yes')
    await row2('Gamma').waitFor({ state: 'detached' })
    assert.equal((await bottom2.getByTestId('bottom-count').textContent()).trim(), '2 backtests')

    // hidden: the thin bar brings the list back at the bottom
    await bottom2.getByTestId('bottom-hide').click()
    await p2.getByTestId('list-bar').click()
    await bottom2.waitFor()
    assert.deepEqual([...errors, ...again.errors], [])
  } finally {
    await context.close()
    await serve.stop()
  }
})
