// A control whose own action disables, hides or closes it keeps the keyboard: Enter on it leaves the
// focus on the control, or on the next sensible one, never on the page's body.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { focusedTestId, openBacktest, sectionButton, setStored, settled, startWithReports } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

let start
let page
let errors

before(async () => {
  start = await startWithReports({
    viewport: { width: 1024, height: 768 },
    reports: {
      Paged: syntheticReport(syntheticTrades(120), { expert: 'Paged' }),
      Second: syntheticReport(syntheticTrades(6), { expert: 'Second' }),
      Third: syntheticReport(syntheticTrades(5), { expert: 'Third' }),
    },
  })
  ;({ page, errors } = start)
})

after(async () => {
  await start?.stop()
})

const tick = (name) =>
  page
    .getByTestId('bottom-row')
    .filter({ has: page.locator('[data-col="name"]', { hasText: name }) })
    .getByTestId('bottom-check')
    .check()

const onTrades = async () => {
  await openBacktest(page, 'Paged')
  await page.locator('[data-tab="trades"]').click()
  await page.getByTestId('tl-pager').waitFor()
}

// control, how the view is set up before Enter, what else answers the action, where the keyboard must be
const CASES = [
  {
    control: 'tl-next',
    before: onTrades,
    where: 'tl-prev',
  },
  {
    control: 'tl-prev',
    before: async () => {
      await page.getByTestId('tl-page').filter({ hasText: /^2 \/ 2$/ }).waitFor()
    },
    where: 'tl-next',
  },
  {
    control: 'bottom-delete',
    before: async () => {
      await tick('Third')
    },
    answer: async () => {
      const yes = page.locator('[data-lrv-dialog="confirm"] [data-lrv-dialog-answer="yes"]')
      await yes.focus()
      await page.keyboard.press('Enter')
      await page.locator('[data-lrv-dialog="confirm"]').waitFor({ state: 'detached' })
    },
    where: 'bottom-group-filter',
  },
  {
    control: 'bottom-quick-portfolio',
    before: async () => {
      await tick('Second')
      await tick('Paged')
    },
    where: 'bottom-tab-portfolios',
  },
  {
    control: 'opt-select-all',
    before: async () => {
      await sectionButton(page, 'optimizer').click()
      await page.getByTestId('opt-report').first().waitFor()
    },
    where: 'opt-deselect-all',
  },
  {
    control: 'opt-deselect-all',
    where: 'opt-select-all',
  },
  {
    control: 'pf-save',
    before: async () => {
      // the second press brings the list back from the dashboard left open
      await sectionButton(page, 'backtests').click()
      await sectionButton(page, 'backtests').click()
      const checks = page.getByTestId('bts-blocks').locator('tbody').getByRole('checkbox')
      await checks.nth(0).check()
      await checks.nth(1).check()
      await page.getByTestId('bts-bulk').waitFor()
      await page.getByTestId('bts-bulk').getByTestId('bts-make-portfolio').click()
      await page.getByTestId('pf-save').waitFor()
      // the dialog has put the keyboard on its first field
      await settled(() => focusedTestId(page), 'pf-name')
      await page.getByTestId('pf-name').fill('Kept')
    },
    where: 'topnav',
  },
]

test('Enter on a control that its own action disables, hides or closes leaves the keyboard on a sensible control', async () => {
  await setStored(page, { 'lrv.section': 'backtests', 'lrv.bt.listMode': 'bottom' })
  const missed = []
  for (const { control, before, answer, where } of CASES) {
    await before?.()
    await page.getByTestId(control).focus()
    await page.keyboard.press('Enter')
    await answer?.()
    const now = await settled(() => focusedTestId(page), where, 5000)
    if (now !== where) missed.push(`${control}: the keyboard is on ${now ?? 'the page'}, not on ${where}`)
  }
  assert.deepEqual(missed, [])
  assert.deepEqual(errors, [])
})
