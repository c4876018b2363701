// Dialogs and tabs from the keyboard, at 1024×768 and 1440×900, in English and Russian, in both
// themes: each dialog opened with Enter takes the focus inside, Tab and Shift+Tab go round its
// controls and never reach the page behind, Escape closes it and the focus goes back to its
// opener; the dialog paints in the theme's colours (the serve-mode stand-in too). A dashboard
// opened with Enter takes the focus on its first control, and its tabs move with the arrow keys,
// Home and End and open with Enter.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { registerFakeTerminal } from './fakeTerminal.mjs'
import {
  LANGS,
  SIZES,
  THEMES,
  addPortfolio,
  sectionButton,
  setStored,
  sqlSelect,
  startWithReports,
} from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

let start
let serve
let page
let errors

before(async () => {
  mkdirSync(shots, { recursive: true })
  start = await startWithReports({
    viewport: SIZES[0],
    // a terminal with one expert and its cached inputs, for the tester's parameters
    beforeOpen: (run) =>
      registerFakeTerminal({
        appdata: join(run.home, 'appdata'),
        installDir: join(run.home, 'terminals', 'Northwind MT5'),
        id: 'D0E1F2A3B4C5D6E7F8091A2B3C4D5E6F',
        experts: ['Trend\\TrendRider'],
        cachedInputs: { TrendRider: '; << === Risk === >>\r\nLots=0.1\r\nStopLoss=50\r\n' },
      }),
    reports: { 'Gold breakout': syntheticReport(syntheticTrades(60)) },
  })
  ;({ serve, page, errors } = start)
  const [{ id }] = await sqlSelect(page, "SELECT id FROM reports WHERE name = 'Gold breakout'")
  await addPortfolio(page, 1, 'Gold pair', [[id, 2]])
})

after(async () => {
  await start?.stop()
})

// Where the focus is: the active element's test id (or tag) and whether it lies inside `box`.
function focusIn(box) {
  return box.evaluate((el) => {
    const a = document.activeElement
    return { inside: el.contains(a), what: a?.dataset?.testid ?? a?.tagName ?? 'none' }
  })
}

function hasFocus(locator) {
  return locator.evaluate((el) => el === document.activeElement)
}

// The box's tab stops as the page's own rule counts them.
function stopCount(box) {
  return box.evaluate(
    (el) =>
      [...el.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')].filter(
        (s) => !s.disabled && s.tabIndex >= 0 && s.getClientRects().length > 0 && getComputedStyle(s).visibility !== 'hidden',
      ).length,
  )
}

// The box's background and text against the theme's surface and text colours.
function themeColours(box) {
  return box.evaluate((el) => {
    const probe = document.createElement('div')
    probe.style.cssText = 'background:var(--surface);color:var(--text)'
    document.body.appendChild(probe)
    const want = getComputedStyle(probe)
    const got = getComputedStyle(el)
    const out = { box: [got.backgroundColor, got.color], theme: [want.backgroundColor, want.color] }
    probe.remove()
    return out
  })
}

// Tabs from the first control until the focus is back on it, each step inside the box; a date
// field takes a Tab for each of its parts, so a round takes at most four per control.
async function tabRound(where, box, count) {
  for (let k = 1; k <= count * 4; k++) {
    await page.keyboard.press('Tab')
    const now = await focusIn(box)
    assert.ok(now.inside, `${where}: Tab ${k} left the dialog for ${now.what}`)
    if (await box.evaluate(() => 'e2eFirst' in (document.activeElement?.dataset ?? {}))) {
      assert.ok(k >= count, `${where}: back on the first control after ${k} Tabs, with ${count} controls`)
      return
    }
  }
  assert.fail(`${where}: ${count * 4} Tabs never came back to the first control`)
}

// Opens the dialog with Enter on its opener, then walks it with the keyboard and closes it with
// Escape; `where` names the case in the messages. `ready` is what the dialog loads before the walk.
async function walkDialog(where, opener, box, ready = box) {
  await opener.focus()
  await page.keyboard.press('Enter')
  await box.waitFor()
  await ready.first().waitFor()
  await page.waitForFunction((el) => el.contains(document.activeElement), await box.elementHandle())
  const first = await focusIn(box)
  await box.evaluate(() => (document.activeElement.dataset.e2eFirst = ''))
  const count = await stopCount(box)
  assert.ok(count > 0, `${where}: the dialog has no control`)
  await tabRound(where, box, count)
  await page.keyboard.press('Shift+Tab')
  const last = await focusIn(box)
  assert.ok(last.inside, `${where}: Shift+Tab left the dialog for ${last.what}`)
  await page.keyboard.press('Tab')
  assert.deepEqual(await focusIn(box), first, `${where}: Tab after the last control did not wrap to the first`)
  const colours = await themeColours(box)
  assert.deepEqual(colours.box, colours.theme, `${where}: the dialog is not in the theme's colours`)
  await page.keyboard.press('Escape')
  await box.waitFor({ state: 'detached' })
  assert.ok(await hasFocus(opener), `${where}: the focus did not come back to the opener`)
}

const dialogBox = (testid) => page.getByTestId(testid).locator('[role="dialog"]')

test('every dialog keeps the keyboard inside, closes on Escape and gives the focus back, and the dashboard tabs move with the keys', async () => {
  for (const size of SIZES)
    for (const lang of LANGS)
      for (const theme of THEMES) {
        const at = `${size.width}, ${lang}, ${theme}`
        await page.setViewportSize(size)
        await setStored(page, { 'lrv.lang': lang, 'lrv.theme': theme, 'lrv.bt.listMode': 'bottom', 'lrv.section': 'backtests', 'lrv.expert': 'Trend\\TrendRider' })
        await page.getByTestId('report-name').first().waitFor()

        // the serve-mode stand-in, from the import button
        const standIn = page.locator('[data-lrv-dialog="open"] [role="dialog"]')
        await walkDialog(`${at}, import stand-in`, page.getByTestId('import-html'), standIn)
        if (size.width === 1024 && lang === 'en') {
          await page.getByTestId('import-html').press('Enter')
          await standIn.waitFor()
          await page.screenshot({ path: join(shots, `keyboard-standin-${theme}.png`) })
          await page.keyboard.press('Escape')
          await standIn.waitFor({ state: 'detached' })
        }
        await walkDialog(`${at}, new group`, page.getByTestId('new-group'), dialogBox('group-dialog'))
        await walkDialog(`${at}, new portfolio`, page.getByTestId('new-portfolio'), dialogBox('portfolio-modal'))

        // the dashboard opened with Enter takes the focus on its back button
        await page.getByTestId('report-name').getByText('Gold breakout', { exact: true }).press('Enter')
        await page.getByTestId('ov-net').waitFor()
        await page.waitForFunction(() => document.activeElement?.dataset?.testid === 'dash-back')

        await walkDialog(`${at}, analysis settings`, page.getByTestId('dash-settings'), dialogBox('analysis-modal'))

        // the tabs: the arrows, Home and End move the focus, Enter opens the focused tab
        const tab = (key) => page.locator(`[role="tab"][data-tab="${key}"]`)
        const focusedTab = () => page.evaluate(() => document.activeElement?.dataset?.tab ?? 'none')
        const tabState = () =>
          page.locator('[role="tab"]').evaluateAll((tabs) => tabs.map((t) => [t.dataset.tab, t.getAttribute('aria-selected'), t.tabIndex]))
        assert.deepEqual(
          await tabState(),
          ['overview', 'equity', 'ta', 'trades', 'corr', 'mc'].map((k) => [k, String(k === 'overview'), k === 'overview' ? 0 : -1]),
          `${at}: the tabs' selection and tab order`,
        )
        await tab('overview').focus()
        for (const [key, want] of [
          ['ArrowRight', 'equity'],
          ['ArrowRight', 'ta'],
          ['ArrowLeft', 'equity'],
          ['End', 'mc'],
          ['ArrowRight', 'overview'],
          ['ArrowLeft', 'mc'],
          ['Home', 'overview'],
          ['ArrowRight', 'equity'],
        ]) {
          await page.keyboard.press(key)
          assert.equal(await focusedTab(), want, `${at}: ${key} on the tabs`)
        }
        assert.equal(await tab('overview').getAttribute('aria-selected'), 'true', `${at}: moving the focus opened a tab`)
        await page.keyboard.press('Enter')
        await page.getByTestId('equity-chart').waitFor()
        assert.equal(await tab('equity').getAttribute('aria-selected'), 'true')
        assert.equal(await tab('equity').evaluate((t) => t.tabIndex), 0)
        assert.equal(await focusedTab(), 'equity', `${at}: the opened tab lost the focus`)

        const source = page.getByTestId('eq-source-open').first()
        await walkDialog(`${at}, quote source`, source, dialogBox('eq-source-dialog'))
        if (size.width === 1024 && lang === 'en') {
          await source.press('Enter')
          await dialogBox('eq-source-dialog').waitFor()
          await page.screenshot({ path: join(shots, `keyboard-quote-source-${theme}.png`) })
          await page.keyboard.press('Escape')
          await dialogBox('eq-source-dialog').waitFor({ state: 'detached' })
        }

        await tab('ta').press('Enter')
        await walkDialog(`${at}, analysis chart`, page.getByTestId('ta-expand').first(), page.getByTestId('ta-modal').locator('[role="dialog"]'))

        await tab('trades').press('Enter')
        await walkDialog(`${at}, trade columns`, page.getByTestId('tl-columns'), dialogBox('trade-columns'))

        // a portfolio's dashboard opened with Enter from its list
        await sectionButton(page, 'portfolios').click()
        await page.getByTestId('pf-name').getByText('Gold pair', { exact: true }).press('Enter')
        await page.getByTestId('dash-settings').waitFor()
        await page.waitForFunction(() => document.activeElement?.dataset?.testid === 'dash-back')

        // the optimizer's quote source, under an equity objective
        await sectionButton(page, 'optimizer').click()
        await page.getByTestId('opt-objective').selectOption('maxRetEqDd')
        await walkDialog(`${at}, optimizer quote source`, page.getByTestId('opt-quote-open'), dialogBox('opt-quote-dialog'))

        // the tester's parameters of the chosen expert
        await sectionButton(page, 'tester').click()
        await walkDialog(`${at}, expert parameters`, page.getByTestId('params-link'), dialogBox('params-modal'), page.getByTestId('param-row'))

        // a history dialog
        await sectionButton(page, 'duka').click()
        await walkDialog(`${at}, history download`, page.getByTestId('row-download').first(), dialogBox('download-dialog'))
      }
  assert.deepEqual(errors, [])
})

test('a proposal that turns up takes the focus, keeps it inside, and Escape declines it and gives the focus back', async () => {
  await page.setViewportSize(SIZES[0])
  await setStored(page, { 'lrv.lang': 'en', 'lrv.theme': 'dark', 'lrv.section': 'backtests' })
  const [{ id }] = await sqlSelect(page, "SELECT id FROM reports WHERE name = 'Gold breakout'")
  const folder = join(serve.home, 'Documents', 'Lorvane Studio - Claude Code')
  mkdirSync(folder, { recursive: true })
  const opener = page.getByTestId('new-group')
  await opener.focus()
  writeFileSync(
    join(folder, 'proposed_portfolio.json'),
    JSON.stringify({ kind: 'lrv-studio.portfolio-proposal', name: 'Keyboard mix', items: [{ report_id: id, multiplier: 1 }] }),
  )
  const box = dialogBox('proposal-dialog')
  await box.waitFor({ timeout: 15000 })
  await page.waitForFunction((el) => el.contains(document.activeElement), await box.elementHandle())
  await box.evaluate(() => (document.activeElement.dataset.e2eFirst = ''))
  await tabRound('the proposal', box, await stopCount(box))
  const colours = await themeColours(box)
  assert.deepEqual(colours.box, colours.theme)
  await page.keyboard.press('Escape')
  await box.waitFor({ state: 'detached' })
  assert.ok(await hasFocus(opener), 'the focus did not come back to where it was')
  assert.deepEqual(await sqlSelect(page, "SELECT id FROM portfolios WHERE name = 'Keyboard mix'"), [])
  assert.deepEqual(errors, [])
})
