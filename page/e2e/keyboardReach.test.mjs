// The keyboard and a screen reader reach what a mouse reaches, at 1024×768 and 1440×900, in
// English and Russian, in both themes: the printable report is a dialog (the focus moves in, stays
// inside and goes back to "Export to PDF"); the Settings tabs are one tab stop that moves with the
// arrow keys, Home and End; the bottom list's rows open and its headings sort from the keyboard,
// and Back gives the focus to the list's row of the backtest it left; the controls without a text
// of their own carry the name of the text they stand for; serve mode's stand-in asks a delete
// question in the page's language with the focus on its safe answer.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { LANGS, SIZES, THEMES, sectionButton, setStored, settled, startWithReports } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

// the catalogs' words for the named controls
const NAMES = {
  en: { delete: 'Delete', cancel: 'Cancel', theme: 'Theme', selectAll: 'Select all', group: 'Filter by group', source: 'Source', period: 'Test range', first: 'First date', last: 'Last', key: 'API key' },
  ru: { delete: 'Удалить', cancel: 'Отмена', theme: 'Тема', selectAll: 'Выбрать все', group: 'Фильтр по группе', source: 'Источник', period: 'Диапазон теста', first: 'Первая дата', last: 'Последняя', key: 'API-ключ' },
}

let start
let page
let errors

before(async () => {
  mkdirSync(shots, { recursive: true })
  start = await startWithReports({
    viewport: SIZES[0],
    reports: {
      Alpha: syntheticReport(syntheticTrades(30), { expert: 'Alpha' }),
      Beta: syntheticReport(syntheticTrades(12), { expert: 'Beta' }),
    },
  })
  ;({ page, errors } = start)
})

after(async () => {
  await start?.stop()
})

// Every size, language and theme, each started afresh on the Backtests page with the bottom list.
async function eachView(check) {
  for (const size of SIZES)
    for (const lang of LANGS)
      for (const theme of THEMES) {
        await page.setViewportSize(size)
        await setStored(page, { 'lrv.lang': lang, 'lrv.theme': theme, 'lrv.bt.listMode': 'bottom', 'lrv.section': 'backtests' })
        await page.getByTestId('report-name').first().waitFor()
        await check(`${size.width}, ${lang}, ${theme}`, `${size.width}-${lang}-${theme}`, lang)
      }
}

const focused = () => page.evaluate(() => document.activeElement?.dataset?.testid ?? document.activeElement?.tagName ?? 'none')
const focusInside = (locator) => locator.evaluate((el) => el.contains(document.activeElement))

async function openWithEnter(name) {
  await page.getByTestId('report-name').getByText(name, { exact: true }).press('Enter')
  await page.getByTestId('ov-net').waitFor()
}

test('the printable report takes the focus, keeps it inside and gives it back to its opener', async () => {
  await eachView(async (where, shot) => {
    await openWithEnter('Alpha')
    const opener = page.getByTestId('dash-export-pdf')
    const report = page.getByTestId('pdf-report')
    for (const closeWith of ['Escape', 'close']) {
      await opener.focus()
      await page.keyboard.press('Enter')
      await report.waitFor()
      await page.waitForFunction(() => document.querySelector('[data-testid="pdf-report"]')?.contains(document.activeElement))
      assert.equal(await report.getAttribute('role'), 'dialog', `${where}: the report is a dialog`)
      for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
        await page.keyboard.press(key)
        assert.ok(await focusInside(report), `${where}: ${key} left the report for ${await focused()}`)
      }
      if (closeWith === 'Escape') {
        await page.getByTestId('pdf-print').waitFor({ state: 'visible' })
        await page.screenshot({ path: join(shots, `reach-print-${shot}.png`) })
        await page.keyboard.press('Escape')
      } else {
        await page.getByTestId('pdf-close').focus()
        await page.keyboard.press('Enter')
      }
      await report.waitFor({ state: 'detached' })
      assert.equal(await focused(), 'dash-export-pdf', `${where}: closed with ${closeWith}, the focus went elsewhere`)
    }
  })
  assert.deepEqual(errors, [])
})

test('the Settings tabs are one tab stop that moves with the arrow keys, Home and End', async () => {
  await eachView(async (where, shot) => {
    await sectionButton(page, 'settings').click()
    const keys = ['general', 'interface', 'duka', 'claudecode']
    const tab = (k) => page.getByTestId(`settings-tab-${k}`)
    const state = () => page.locator('[role="tab"]').evaluateAll((tabs) => tabs.map((t) => [t.getAttribute('aria-selected'), t.tabIndex]))
    const one = keys.map((k) => [String(k === 'general'), k === 'general' ? 0 : -1])
    assert.deepEqual(await settled(state, one), one, `${where}: one tab stop`)
    await tab('general').focus()
    const at = () => page.evaluate(() => document.activeElement?.dataset?.testid?.replace('settings-tab-', '') ?? 'none')
    for (const [key, want] of [
      ['ArrowRight', 'interface'],
      ['ArrowRight', 'duka'],
      ['ArrowLeft', 'interface'],
      ['End', 'claudecode'],
      ['ArrowRight', 'general'],
      ['ArrowLeft', 'claudecode'],
      ['Home', 'general'],
      ['End', 'claudecode'],
    ]) {
      await page.keyboard.press(key)
      assert.equal(await at(), want, `${where}: ${key} on the tabs`)
    }
    await page.keyboard.press('Enter')
    await page.getByTestId('settings-claudecode').waitFor({ state: 'visible' })
    const opened = keys.map((k) => [String(k === 'claudecode'), k === 'claudecode' ? 0 : -1])
    assert.deepEqual(await settled(state, opened), opened, `${where}: the opened tab is the stop`)
    await page.keyboard.press('Shift+Tab')
    assert.notEqual((await focused()).startsWith('settings-tab-'), true, `${where}: Shift+Tab stayed on the tabs`)
    await page.screenshot({ path: join(shots, `reach-settings-${shot}.png`) })
  })
  assert.deepEqual(errors, [])
})

test('the bottom list opens and sorts from the keyboard, and Back gives the focus to the row it left', async () => {
  await eachView(async (where, shot) => {
    await openWithEnter('Alpha')
    const row = (name) => page.getByTestId('bottom-row').filter({ has: page.locator('[data-col="name"]', { hasText: name }) })
    // a heading sorts with Enter and says so
    const head = page.getByTestId('bottom-head').and(page.locator('[data-col="name"]'))
    await head.getByTestId('bottom-sort').focus()
    await page.keyboard.press('Enter')
    await page.waitForFunction(() => document.querySelector('[data-testid="bottom-head"][data-col="name"]')?.hasAttribute('aria-sort'))
    const firstSort = await head.getAttribute('aria-sort')
    await page.keyboard.press('Space')
    await page.waitForFunction(
      (before) => document.querySelector('[data-testid="bottom-head"][data-col="name"]')?.getAttribute('aria-sort') !== before,
      firstSort,
    )
    // a row is a tab stop and opens with Enter
    const beta = row('Beta')
    assert.equal(await beta.evaluate((r) => r.tabIndex), 0, `${where}: the row is no tab stop`)
    await beta.focus()
    await page.keyboard.press('Enter')
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-testid="bottom-row"]')].some((r) => r.dataset.active === 'true' && r.textContent.includes('Beta')),
    )
    await page.getByTestId('ov-net').waitFor()
    assert.match(await page.getByTestId('dash-expert').textContent(), /Beta/, `${where}: Enter on the row opened its backtest`)
    if (shot.endsWith('dark')) await page.screenshot({ path: join(shots, `reach-bottom-${shot}.png`) })
    // Back, pressed with Enter, gives the focus to the list's row of the backtest it left
    await page.getByTestId('dash-back').focus()
    await page.keyboard.press('Enter')
    await page.getByTestId('bts-blocks').waitFor()
    await page.waitForFunction(() => document.activeElement?.dataset?.testid === 'report-name')
    assert.equal((await page.evaluate(() => document.activeElement.textContent)).trim(), 'Beta', `${where}: the focus is on another row`)
  })
  assert.deepEqual(errors, [])
})

test('the controls without a text of their own carry the name of the text they stand for', async () => {
  await eachView(async (where, shot, lang) => {
    const n = NAMES[lang]
    const named = async (scope, role, name) =>
      assert.equal(await scope.getByRole(role, { name, exact: true }).count(), 1, `${where}: no ${role} named "${name}"`)
    await named(page.getByTestId('topnav'), 'button', n.theme)
    await named(page.getByTestId('bts-blocks'), 'checkbox', 'Alpha')
    await named(page.getByTestId('bts-blocks'), 'checkbox', n.selectAll)
    await named(page, 'combobox', n.group)
    await named(page, 'combobox', n.source)
    await openWithEnter('Alpha')
    const bottom = page.getByTestId('bottom-table')
    await bottom.getByTestId('bottom-row').first().waitFor()
    await named(bottom, 'checkbox', 'Beta')
    await named(bottom, 'checkbox', n.selectAll)
    await named(page.getByTestId('list-bottom'), 'combobox', n.group)
    await sectionButton(page, 'tester').click()
    await page.getByTestId('from-date').waitFor()
    // each date is named by the row's label and its end of the range
    for (const [id, end] of [
      ['from-date', n.first],
      ['to-date', n.last],
    ]) {
      const field = await page.getByTestId(id).evaluate((el) => el.getAttribute('aria-labelledby'))
      const label = await page.evaluate((ids) => ids.split(' ').map((i) => document.getElementById(i)?.textContent.trim()).join(' '), field ?? '')
      assert.equal(label, `${n.period} ${end}`, `${where}: the ${id} field`)
    }
    await sectionButton(page, 'settings').click()
    await page.getByTestId('cloud-reveal').waitFor()
    await named(page.getByTestId('settings-general'), 'button', n.key)
    const reveal = page.getByTestId('cloud-reveal')
    assert.equal(await reveal.getAttribute('aria-pressed'), 'false')
    await reveal.click()
    assert.equal(await reveal.getAttribute('aria-pressed'), 'true', `${where}: the reveal button says it is on`)
    if (shot.endsWith('light')) await page.screenshot({ path: join(shots, `reach-names-${shot}.png`) })
  })
  assert.deepEqual(errors, [])
})

test('a delete question starts on its safe answer and reads the page\'s words, so Enter deletes nothing', async () => {
  await eachView(async (where, shot, lang) => {
    const n = NAMES[lang]
    await page.getByTestId('bts-blocks').getByRole('checkbox', { name: 'Beta', exact: true }).check()
    await page.getByTestId('bts-delete').click()
    const box = page.locator('[data-lrv-dialog="confirm"]')
    await box.waitFor()
    const answers = await box.locator('[data-lrv-dialog-answer]').evaluateAll((bs) => bs.map((b) => [b.dataset.lrvDialogAnswer, b.textContent]))
    assert.deepEqual(answers, [['yes', n.delete], ['no', n.cancel]], `${where}: the answers' words`)
    assert.equal(await page.evaluate(() => document.activeElement?.dataset?.lrvDialogAnswer), 'no', `${where}: the focus starts on the safe answer`)
    if (shot.includes('1024')) await page.screenshot({ path: join(shots, `reach-confirm-${shot}.png`) })
    await page.keyboard.press('Enter')
    await box.waitFor({ state: 'detached' })
    assert.equal(await page.getByTestId('report-name').count(), 2, `${where}: Enter deleted a backtest`)
  })
  assert.deepEqual(errors, [])
})
