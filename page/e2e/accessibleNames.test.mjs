// Every control of every section, its dialogs and its bars has a name a screen reader can read out:
// its visible label or a text of the catalogs. Read from Chromium's accessibility tree, in English and
// Russian.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { accessibleOf, unnamedControls } from './accessibleNames.mjs'
import { writeM1Cache } from './equityMarket.mjs'
import { openBacktest, sectionButton, setStored, startWithReports, useUtcCache } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

let start
let page
let errors

before(async () => {
  start = await startWithReports({
    viewport: { width: 1440, height: 900 },
    reports: {
      Named: syntheticReport(syntheticTrades(60), { expert: 'Named' }),
      Other: syntheticReport(syntheticTrades(12), { expert: 'Other' }),
    },
  })
  ;({ page, errors } = start)
  const cache = join(start.serve.home, 'history')
  mkdirSync(cache, { recursive: true })
  writeM1Cache(cache, syntheticTrades(3))
  await useUtcCache(page, cache)
})

after(async () => {
  await start?.stop()
})

// Walks each view and what it opens; answers the unnamed controls by view.
async function walk(lang) {
  const found = {}
  const look = async (where) => {
    const unnamed = await unnamedControls(page)
    if (unnamed.length) found[where] = unnamed
  }
  const closeDialog = async () => {
    await page.keyboard.press('Escape')
    await page.locator('.modal-backdrop').waitFor({ state: 'detached' })
  }

  await setStored(page, { 'lrv.lang': lang, 'lrv.section': 'backtests', 'lrv.bt.listMode': 'bottom' })
  await page.getByTestId('report-name').first().waitFor()
  await look('backtests')
  await page.getByTestId('report-name').first().waitFor()
  await page.locator('[data-testid="bts-bulk"]').waitFor({ state: 'detached' })
  await page.getByRole('checkbox').nth(1).check()
  await page.getByTestId('bts-bulk').waitFor()
  await look('backtests, the selection bar')
  await page.getByTestId('bts-clear').click()
  const more = join(start.reportsDir, `More ${lang}.html`)
  writeFileSync(more, syntheticReport(syntheticTrades(5), { expert: `More ${lang}` }))
  if (await page.getByTestId('bts-status-dismiss').isVisible()) await page.getByTestId('bts-status-dismiss').click()
  await page.getByTestId('import-html').click()
  const ask = page.locator('[data-lrv-dialog="open"]')
  await ask.locator('[data-lrv-dialog-input]').fill(more)
  await ask.locator('[data-lrv-dialog-answer="ok"]').click()
  await page.getByTestId('report-name').getByText(`More ${lang}`, { exact: true }).waitFor()
  await page.getByTestId('bts-status-dismiss').waitFor()
  await look('backtests, the import outcome')
  await page.getByTestId('new-portfolio').click()
  await page.getByTestId('pf-save').waitFor()
  await look('New portfolio')
  await closeDialog()

  await sectionButton(page, 'portfolios').click()
  await look('portfolios')
  await sectionButton(page, 'tester').click()
  await page.getByTestId('launcher').waitFor()
  await look('tester')
  await sectionButton(page, 'optimizer').click()
  await page.getByTestId('optimizer-page').waitFor()
  await look('optimizer')
  await page.getByTestId('opt-objective').selectOption('minEqDd')
  await page.getByTestId('opt-quote-open').click()
  await page.locator('.modal-backdrop').waitFor()
  await look('optimizer, its quote source')
  await closeDialog()
  await page.getByTestId('opt-objective').selectOption('maxRetDd')

  await openBacktest(page, 'Named')
  // each tab is read once its body is drawn
  const bodies = {
    overview: '[data-testid="ov-net"]',
    equity: '[data-testid="dash-equity"]',
    ta: '[data-testid="trade-analysis"]',
    trades: '[data-testid="tl-columns"]',
    corr: '[data-testid="correlation"], [data-testid="corr-empty"]',
    mc: '[data-testid="monte-carlo"]',
  }
  for (const [tab, body] of Object.entries(bodies)) {
    await page.locator(`[data-tab="${tab}"]`).click()
    await page.locator(body).first().waitFor()
    await look(`dashboard, ${tab}`)
  }
  // the trades on pages of fifty, with the pager
  await page.locator('[data-tab="trades"]').click()
  await page.getByTestId('tl-size-50').click()
  await page.getByTestId('tl-pager').waitFor()
  await look('dashboard, trades, the pager')
  await page.getByTestId('tl-size-100').click()
  // the bottom list with rows ticked: its delete, move and portfolio buttons
  const ticks = page.getByTestId('bottom-check')
  await ticks.nth(0).check()
  await ticks.nth(1).check()
  await page.getByTestId('bottom-move').waitFor()
  await look('dashboard, the bottom list with a selection')
  await ticks.nth(0).uncheck()
  await ticks.nth(1).uncheck()
  await page.getByTestId('bottom-move').waitFor({ state: 'detached' })
  // the dialogs of the dashboard: the trades' columns, the analysis settings, the equity's source
  const dialogs = [
    ['trades', 'tl-columns'],
    ['trades', 'dash-settings'],
    ['equity', 'eq-source-open'],
    ['ta', 'ta-expand'],
    ['overview', 'dash-rename'],
  ]
  for (const [tab, opener] of dialogs) {
    await page.locator(`[data-tab="${tab}"]`).click()
    await page.getByTestId(opener).first().click()
    await page.waitForTimeout(300)
    await look(`dashboard, ${opener}`)
    await page.keyboard.press('Escape')
    await page.waitForTimeout(300)
  }

  await sectionButton(page, 'duka').click()
  await page.getByTestId('duka-search').waitFor()
  await look('history')
  // the dialogs of a row whose symbol has history in the cache
  for (const opener of ['row-download', 'row-csv', 'row-mt5', 'row-clear']) {
    await page.locator(`[data-testid="${opener}"]:not([disabled])`).first().click()
    await page.getByTestId('dialog-close').waitFor()
    await look(`history, ${opener}`)
    await page.getByTestId('dialog-close').click()
    await page.getByTestId('dialog-close').waitFor({ state: 'detached' })
  }

  await sectionButton(page, 'settings').click()
  for (const tab of ['general', 'interface', 'duka', 'claudecode']) {
    await page.getByTestId(`settings-tab-${tab}`).click()
    await look(`settings, ${tab}`)
  }
  return found
}

test('no control of any section, dialog or bar is without a name', async () => {
  for (const lang of ['en', 'ru']) assert.deepEqual(await walk(lang), {}, `in ${lang}`)
  assert.deepEqual(errors, [])
})

const PICKER = '[data-testid="tree-picker-button"]'

// Each picker and each field of a pair, by its selector: [selector, role, name, value] as the
// accessibility tree reads them; the value is read only where it is given.
async function readFields(fields) {
  const found = []
  for (const field of fields) {
    const node = await accessibleOf(page, field[0])
    found.push(node ? [field[0], node.role, node.name, ...(field.length > 3 ? [node.value] : [])] : [field[0], 'missing'])
  }
  return found
}

test('each picker is named by its visible label with its shown text as its value, and each date of a pair by its row and its end', async () => {
  const tester = {
    en: [
      [`[data-testid="account-picker"] ${PICKER}`, 'combobox', 'Test account', '— terminal default —'],
      [`[data-testid="expert-picker"] ${PICKER}`, 'combobox', 'Expert (0)', '— select an expert —'],
      [`[data-testid="symbol-picker"] ${PICKER}`, 'combobox', 'Symbol', '— select a symbol —'],
      ['[data-testid="terminal-select"]', 'combobox', 'Terminal'],
      ['[data-testid="from-date"]', 'Date', 'Test range First date'],
      ['[data-testid="to-date"]', 'Date', 'Test range Last'],
    ],
    ru: [
      [`[data-testid="account-picker"] ${PICKER}`, 'combobox', 'Тестовый счёт', '— счёт терминала по умолчанию —'],
      [`[data-testid="expert-picker"] ${PICKER}`, 'combobox', 'Эксперт (0)', '— выберите эксперта —'],
      [`[data-testid="symbol-picker"] ${PICKER}`, 'combobox', 'Символ', '— выберите символ —'],
      ['[data-testid="terminal-select"]', 'combobox', 'Терминал'],
      ['[data-testid="from-date"]', 'Date', 'Диапазон теста Первая дата'],
      ['[data-testid="to-date"]', 'Date', 'Диапазон теста Последняя'],
    ],
  }
  for (const lang of ['en', 'ru']) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.section': 'tester' })
    await page.getByTestId('launcher').waitFor()
    await page.getByTestId('expert-label').filter({ hasText: lang === 'en' ? 'Expert (0)' : 'Эксперт (0)' }).waitFor()
    assert.deepEqual(await readFields(tester[lang]), tester[lang], `the tester in ${lang}`)
  }

  // the history page's dialogs: their date rows and the import's pickers
  await setStored(page, { 'lrv.lang': 'en', 'lrv.section': 'duka' })
  await page.getByTestId('duka-search').waitFor()
  const dates = (id) => [
    [`[data-testid="${id}-from"]`, 'Date', 'Dates First date'],
    [`[data-testid="${id}-to"]`, 'Date', 'Dates Last'],
  ]
  const dialogs = [
    ['row-download', dates('date')],
    ['row-csv', dates('csv')],
    [
      'row-mt5',
      [
        [`[data-testid="mt5-account"] ${PICKER}`, 'combobox', 'Account', "Terminal's current account"],
        [`[data-testid="mt5-reference"] ${PICKER}`, 'combobox', 'Reference (copy settings)', 'EURUSD'],
        ...dates('mt5'),
      ],
    ],
    ['row-clear', dates('clear')],
  ]
  for (const [opener, fields] of dialogs) {
    await page.locator(`[data-testid="${opener}"]:not([disabled])`).first().click()
    await page.getByTestId('dialog-close').waitFor()
    if (opener === 'row-clear') await page.getByTestId('clear-scope-range').click()
    await page.locator(fields[0][0]).waitFor()
    assert.deepEqual(await readFields(fields), fields, opener)
    await page.getByTestId('dialog-close').click()
    await page.getByTestId('dialog-close').waitFor({ state: 'detached' })
  }

  // the dashboard's analysis settings
  await openBacktest(page, 'Named')
  await page.locator('[data-tab="trades"]').click()
  await page.getByTestId('dash-settings').first().click()
  const analysis = [
    ['[data-testid="am-date-from"]', 'Date', 'Date range First date'],
    ['[data-testid="am-date-to"]', 'Date', 'Date range Last'],
  ]
  await page.locator(analysis[0][0]).waitFor()
  assert.deepEqual(await readFields(analysis), analysis, 'the analysis settings')
  await page.keyboard.press('Escape')
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' })
  assert.deepEqual(errors, [])
})

// Every drawn chart of the equity and Trade analysis tabs is an image named by its title and the
// range it shows: [tab, canvases outside such an image, names without a range].
test('every chart of the equity and Trade analysis tabs is an image named by its title and its range', async () => {
  await setStored(page, { 'lrv.lang': 'en', 'lrv.bt.listMode': 'bottom' })
  await openBacktest(page, 'Named')
  const found = []
  for (const [tab, body] of [['equity', 'dash-equity'], ['ta', 'trade-analysis']]) {
    await page.locator(`[data-tab="${tab}"]`).click()
    await page.getByTestId(body).waitFor()
    await page.locator(`[data-testid="${body}"] canvas`).first().waitFor()
    const read = await page.getByTestId(body).evaluate((root) => {
      const drawn = [...root.querySelectorAll('canvas, [data-testid="ring-chart"]')]
      const named = drawn.map((el) => el.closest('[role="img"]')?.getAttribute('aria-label') ?? null)
      return { bare: named.filter((n) => n === null).length, names: [...new Set(named.filter((n) => n !== null))] }
    })
    const rangeless = read.names.filter((n) => !/^\p{L}.*: \S.* – \S/u.test(n) && !/^\p{L}.*: \p{L}+ \d+, \p{L}+ \d+$/u.test(n))
    if (read.bare > 0 || rangeless.length > 0 || read.names.length === 0) found.push([tab, read.bare, rangeless, read.names.length])
  }
  assert.deepEqual(found, [])
  assert.deepEqual(errors, [])
})
