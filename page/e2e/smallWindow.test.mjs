// The page at 1024×768 in English and Russian, both themes: the trade-analysis cards keep their
// controls inside, long chip lists scroll inside their own area, Escape closes the overlay on top,
// the group tables of a list share one column layout and counts group in the chosen language; the
// equity tab's scroll to its chart's foot goes back when another tab opens; an empty end of the
// analysis date range shows no date.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import {
  LANGS,
  addPortfolio,
  freePort,
  importReports,
  openApp,
  openBacktest,
  sectionButton,
  setStored,
  sqlExecute,
  steady,
  sqlSelect,
  themeShots,
  toggledThemeShots,
} from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const VIEWPORT = { width: 1024, height: 768 }
const PORTFOLIO = 'Gold breakout London session'

let serve
let browser
let context
let page
let errors

// The box lies inside the outer box (a pixel of rounding allowed).
function inside(box, outer) {
  return box.x >= outer.x - 1 && box.y >= outer.y - 1 && box.x + box.width <= outer.x + outer.width + 1 && box.y + box.height <= outer.y + outer.height + 1
}

// The element a click at the centre of the locator's box would reach is the locator's own.
async function clickable(locator) {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect()
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)
    return hit !== null && (hit === el || el.contains(hit))
  })
}

before(async () => {
  mkdirSync(shots, { recursive: true })
  serve = await startServe({}, { port: await freePort() })
  browser = await launchBrowser()
  context = await browser.newContext({ viewport: VIEWPORT })
  ;({ page, errors } = await openApp(context, serve))

  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  // one distinct comment a trade
  const many = syntheticTrades(624).map((t, k) => ({ ...t, comment: `setup-${String(k + 1).padStart(3, '0')}` }))
  writeFileSync(join(dir, 'Comment sweep.html'), syntheticReport(many))
  writeFileSync(join(dir, 'Gold breakout.html'), syntheticReport(syntheticTrades(400)))
  // small figures in one group, large ones in the other: the columns would size apart
  const small = syntheticTrades(6).map((t) => ({ ...t, profit: t.profit / 100 }))
  const large = syntheticTrades(300).map((t) => ({ ...t, profit: t.profit * 40 }))
  writeFileSync(join(dir, 'Small steps.html'), syntheticReport(small, { deposit: 100 }))
  writeFileSync(join(dir, 'Large swings.html'), syntheticReport(large, { deposit: 1000000 }))
  await importReports(page, ['Comment sweep', 'Gold breakout', 'Small steps', 'Large swings'].map((n) => join(dir, `${n}.html`)))

  await sqlExecute(page, 'INSERT INTO report_groups (name) VALUES ($1), ($2)', ['Scalpers', 'Swing'])
  const groups = await sqlSelect(page, 'SELECT id, name FROM report_groups ORDER BY name')
  const reports = await sqlSelect(page, 'SELECT id, name FROM reports')
  const idOf = (rows, name) => rows.find((r) => r.name === name).id
  await sqlExecute(page, 'UPDATE reports SET group_id = $1 WHERE id = $2', [idOf(groups, 'Scalpers'), idOf(reports, 'Small steps')])
  await sqlExecute(page, 'UPDATE reports SET group_id = $1 WHERE id = $2', [idOf(groups, 'Swing'), idOf(reports, 'Large swings')])

  // a portfolio of seventy members, every one the gold backtest
  const gold = idOf(reports, 'Gold breakout')
  await addPortfolio(page, 1, PORTFOLIO, Array.from({ length: 70 }, (_, k) => [gold, 1 + (k % 3)]))
})

after(async () => {
  await context?.close()
  await browser?.close()
  await serve?.stop()
})

test('every trade-analysis card keeps its controls inside and its buttons clickable, with the list beside or below', async () => {
  for (const lang of LANGS)
    for (const mode of ['sidebar', 'bottom']) {
      await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': mode })
      await openBacktest(page, 'Gold breakout')
      await page.getByTestId(mode === 'sidebar' ? 'list-sidebar' : 'list-bottom').waitFor()
      await page.locator('[data-tab="ta"]').click()
      await page.getByTestId('trade-analysis').waitFor()
      // the six cards show the hours, the weekdays, the months, the ring and two more
      const kinds = ['plByHour', 'plByWeekday', 'plByMonth', 'profitLoss', 'plByDuration', 'plByHour']
      for (let i = 0; i < 6; i++) await page.getByTestId('ta-kind').nth(i).selectOption(kinds[i])
      const cards = page.getByTestId('ta-card')
      assert.equal(await cards.count(), 6)
      for (let i = 0; i < 6; i++) {
        const card = await cards.nth(i).boundingBox()
        for (const testid of ['ta-kind', 'ta-expand']) {
          const control = cards.nth(i).getByTestId(testid)
          assert.ok(inside(await control.boundingBox(), card), `${lang}, ${mode}: card ${i}'s ${testid} lies inside it`)
        }
        await cards.nth(i).getByTestId('ta-expand').scrollIntoViewIfNeeded()
        assert.ok(await clickable(cards.nth(i).getByTestId('ta-expand')), `${lang}, ${mode}: card ${i}'s expand button takes the click`)
      }
      const ring = cards.nth(3).getByTestId('ring-chart')
      const ringBox = await ring.boundingBox()
      for (const label of await ring.getByTestId('ring-label').all())
        assert.ok(inside(await label.boundingBox(), ringBox), `${lang}, ${mode}: "${await label.textContent()}" is not cut`)
      await cards.nth(3).scrollIntoViewIfNeeded()
      await toggledThemeShots(page, join(shots, `small-ta-${lang}-${mode}`))

      // the enlarged chart closes with Escape
      await cards.nth(0).getByTestId('ta-expand').click()
      await page.getByTestId('ta-modal').waitFor()
      await page.keyboard.press('Escape')
      await page.getByTestId('ta-modal').waitFor({ state: 'detached' })
    }
  assert.deepEqual(errors, [])
})

test('624 comments scroll inside the settings dialog, whose search field and buttons stay in view; Escape closes it', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'sidebar' })
    await openBacktest(page, 'Comment sweep')
    for (const theme of ['dark', 'light']) {
      await page.getByTestId('dash-settings').click()
      const dialog = page.getByTestId('analysis-modal')
      await dialog.waitFor()
      assert.equal(await dialog.locator('[data-testid="am-comments"] .chip').count(), 624)
      const screen = { x: 0, y: 0, ...VIEWPORT }
      for (const testid of ['am-comment-search', 'am-apply', 'am-reset', 'am-close'])
        assert.ok(inside(await dialog.getByTestId(testid).boundingBox(), screen), `${lang}: ${testid} is on the screen`)
      assert.ok(await clickable(dialog.getByTestId('am-apply')), `${lang}: Apply takes the click`)
      const chips = dialog.locator('[data-testid="am-comments"] .cc-chips')
      const scroll = await chips.evaluate((el) => ({ client: el.clientHeight, height: el.scrollHeight }))
      assert.ok(scroll.height > scroll.client * 3, `${lang}: the chips scroll inside their area`)
      await page.screenshot({ path: join(shots, `small-settings-${lang}-${theme}.png`) })
      await page.keyboard.press('Escape')
      await dialog.waitFor({ state: 'detached' })
      await page.getByTestId('theme-toggle').click()
    }
  }
  assert.deepEqual(errors, [])
})

test('the printable report and the trade column picker close with Escape', async () => {
  await setStored(page, { 'lrv.lang': 'en', 'lrv.bt.listMode': 'sidebar' })
  await openBacktest(page, 'Gold breakout')
  await page.getByTestId('dash-export-pdf').click()
  await page.getByTestId('pdf-report').waitFor()
  await page.keyboard.press('Escape')
  await page.getByTestId('pdf-report').waitFor({ state: 'detached' })

  await page.locator('[data-tab="trades"]').click()
  await page.getByTestId('tl-columns').click()
  await page.getByTestId('trade-columns').waitFor()
  await page.keyboard.press('Escape')
  await page.getByTestId('trade-columns').waitFor({ state: 'detached' })
  assert.equal(await page.getByTestId('tl-table').count(), 1, 'the dashboard stays')
  assert.deepEqual(errors, [])
})

test('a seventy-member portfolio keeps its members to a few scrolling lines and its whole title', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'sidebar' })
    await sectionButton(page, 'portfolios').click()
    await page.getByTestId('pf-name').getByText(PORTFOLIO, { exact: true }).click()
    await page.getByTestId('pf-legend').waitFor()
    assert.equal(await page.getByTestId('pf-chip').count(), 70)
    const legend = await page.getByTestId('pf-legend').evaluate((el) => ({ client: el.clientHeight, height: el.scrollHeight }))
    assert.ok(legend.client <= 110 && legend.height > legend.client, `${lang}: the members scroll in a few lines`)
    const tabs = await page.locator('[data-tab="ta"]').boundingBox()
    assert.ok(tabs.y + tabs.height <= VIEWPORT.height, `${lang}: the dashboard starts on the first screen`)
    const title = page.getByTestId('pf-title')
    assert.ok(await title.evaluate((el) => el.scrollWidth <= el.clientWidth), `${lang}: the title is not cut`)
    await toggledThemeShots(page, join(shots, `small-portfolio-${lang}`))
  }
  assert.deepEqual(errors, [])
})

test('the group tables of the backtest list share one column layout', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang })
    await sectionButton(page, 'backtests').click()
    await page.locator('section.btp-block[data-group="Swing"]').waitFor()
    const columns = async (group) =>
      page
        .locator(`section.btp-block[data-group="${group}"] thead th`)
        .evaluateAll((cells) => cells.map((c) => [c.dataset.col ?? 'check', Math.round(c.getBoundingClientRect().x), Math.round(c.getBoundingClientRect().width)]))
    const first = await columns('Scalpers')
    assert.equal(first.length, 16)
    assert.deepEqual(await columns('Swing'), first, `${lang}: the two groups line up`)
    assert.deepEqual(await columns(''), first, `${lang}: the ungrouped block lines up too`)
    await toggledThemeShots(page, join(shots, `small-groups-${lang}`))
  }
  assert.deepEqual(errors, [])
})

// The Monte Carlo tab of the small backtest in the language, the list beside.
async function openMonteCarlo(lang) {
  await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'sidebar' })
  await openBacktest(page, 'Small steps')
  await page.locator('[data-tab="mc"]').click()
}

test('Monte Carlo counts its simulations in the chosen language', async () => {
  const expected = { en: '5,000', ru: '5\u00a0000' }
  for (const lang of LANGS) {
    await openMonteCarlo(lang)
    await page.getByTestId('mc-sims-5000').click()
    await page.getByTestId('mc-future').fill('20')
    await page.getByTestId('mc-run').click()
    await page.getByTestId('mc-tiles').waitFor({ timeout: 30000 })
    assert.match(await page.locator('.mc-muted').first().textContent(), new RegExp(`· ${expected[lang]} sims`))
    await toggledThemeShots(page, join(shots, `small-montecarlo-${lang}`))
  }
  assert.deepEqual(errors, [])
})

test('every figure of the Monte Carlo strip stands apart from its label, in both languages', async () => {
  for (const lang of LANGS) {
    await openMonteCarlo(lang)
    await page.getByTestId('mc-run').click()
    await page.getByTestId('mc-strip').waitFor({ timeout: 30000 })
    const gaps = await page.getByTestId('mc-strip').evaluate((strip) =>
      [...strip.children].map((item) => {
        const label = item.querySelector('.mc-label').getBoundingClientRect()
        const figure = item.querySelector('b').getBoundingClientRect()
        return [item.textContent.trim(), Math.round(figure.left - label.right)]
      }),
    )
    assert.equal(gaps.length, 6)
    for (const [text, gap] of gaps) assert.ok(gap >= 3, `${lang}: "${text}" runs its label into its figure (${gap}px)`)
  }
  assert.deepEqual(errors, [])
})

test('the equity tab scrolls to its chart\'s foot, and the frame scrolls back for a tab that does not need it', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'bottom', 'lrv.bt.bottomH': '420' })
    await openBacktest(page, 'Gold breakout')
    const frame = page.locator('main.app-body')
    // a click from the page's script: a pointer's click would first scroll the tab into view
    const openTab = (key) => page.locator(`[data-tab="${key}"]`).evaluate((el) => el.click())
    for (const other of ['overview', 'ta', 'trades', 'mc']) {
      await openTab('equity')
      await page.getByTestId('equity-chart').locator('canvas').first().waitFor()
      await page.waitForFunction(() => document.querySelector('main.app-body').scrollTop > 0)
      if (other === 'overview') await toggledThemeShots(page, join(shots, `small-equity-foot-${lang}`))
      await openTab(other)
      await page.getByTestId('equity-chart').waitFor({ state: 'detached' })
      assert.equal(await frame.evaluate((el) => el.scrollTop), 0, `${lang}: the ${other} tab opens scrolled`)
      if (other === 'overview') await toggledThemeShots(page, join(shots, `small-equity-back-${lang}`))
    }
    // a scroll of the user's own stays
    await openTab('equity')
    await page.waitForFunction(() => document.querySelector('main.app-body').scrollTop > 0)
    await frame.evaluate((el) => (el.scrollTop = 1))
    await openTab('trades')
    await page.getByTestId('equity-chart').waitFor({ state: 'detached' })
    assert.equal(await frame.evaluate((el) => el.scrollTop), 1, `${lang}: the user's own scroll was undone`)
  }
  assert.deepEqual(errors, [])
})

// In the page: the pixels of a field's picture, left of its calendar button, that stand apart from
// its background (the written date's, when one shows).
async function textInk(field) {
  const png = [...(await field.screenshot())]
  return page.evaluate(async (bytes) => {
    const picture = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }))
    const canvas = new OffscreenCanvas(picture.width, picture.height)
    const ctx = canvas.getContext('2d')
    ctx.drawImage(picture, 0, 0)
    const { data } = ctx.getImageData(4, 4, Math.floor(picture.width * 0.6), picture.height - 8)
    let ink = 0
    for (let i = 0; i < data.length; i += 4)
      if (Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) + Math.abs(data[i + 2] - data[2]) > 90) ink++
    return ink
  }, png)
}

test('an empty end of the analysis date range shows no date until it is edited or set', async () => {
  for (const lang of LANGS) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'sidebar' })
    await openBacktest(page, 'Gold breakout')
    await page.getByTestId('dash-settings').click()
    await page.getByTestId('analysis-modal').waitFor()
    const shown = async (id) => (await textInk(page.getByTestId(id))) > 20
    assert.deepEqual([await shown('am-date-from'), await shown('am-date-to')], [false, false], `${lang}: an empty end shows a date`)
    await themeShots(page, join(shots, `small-empty-dates-${lang}`))
    await page.getByTestId('am-date-from').fill('2024-03-01')
    await page.getByTestId('am-date-to').focus()
    assert.deepEqual([await shown('am-date-from'), await shown('am-date-to')], [true, true], `${lang}: a set or edited end shows`)
    await page.keyboard.press('Escape')
    await page.getByTestId('analysis-modal').waitFor({ state: 'detached' })
  }
  assert.deepEqual(errors, [])
})

test('at 1024×700 the equity tab keeps the tab row in view under the top bar, with the list below or beside', async () => {
  await page.setViewportSize({ width: 1024, height: 700 })
  try {
    for (const lang of LANGS)
      for (const mode of ['bottom', 'sidebar']) {
        await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': mode })
        await openBacktest(page, 'Gold breakout')
        const tabs = page.locator('[role="tablist"]').filter({ has: page.locator('[data-tab="equity"]') })
        // a click from the page's script: a pointer's click would first scroll the tab into view
        await page.locator('[data-tab="equity"]').evaluate((el) => el.click())
        await page.getByTestId('equity-chart').locator('canvas').first().waitFor()
        // read once the frame's scroll to the chart's foot has ended
        const [row, bar] = await steady(async () => [await tabs.boundingBox(), await page.getByTestId('topnav').boundingBox()])
        assert.ok(row.y >= bar.y + bar.height - 1, `${lang}, ${mode}: the tab row starts ${bar.y + bar.height - row.y} px under the top bar`)
        await toggledThemeShots(page, join(shots, `small-700-equity-${mode}-${lang}`))
        await page.locator('[data-tab="overview"]').evaluate((el) => el.click())
      }
  } finally {
    await page.setViewportSize(VIEWPORT)
  }
  assert.deepEqual(errors, [])
})

// The texts among `selector`'s elements that their box cuts: wider than the box that shows them.
function cutTexts(page, selector) {
  return page.locator(selector).evaluateAll((els) => els.filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => el.textContent.trim()))
}

test('nothing a trader reads is cut at 1024 px: the history page\'s instrument names and the empty symbol list\'s advice, in English, Russian and German', async () => {
  for (const lang of ['en', 'ru', 'de']) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.section': 'duka' })
    await page.getByTestId('instrument-row').first().waitFor()
    assert.deepEqual(await cutTexts(page, '[data-testid="instrument-row"] td'), [], `${lang}: the history table`)
    await themeShots(page, join(shots, `small-history-${lang}`))

    await sectionButton(page, 'tester').click()
    await page.getByTestId('symbol-picker').getByTestId('tree-picker-button').click()
    await page.getByTestId('tree-picker-empty').waitFor()
    assert.deepEqual(await cutTexts(page, '[data-testid="tree-picker-drop"], [data-testid="tree-picker-drop"] *'), [], `${lang}: the symbol list`)
    await themeShots(page, join(shots, `small-symbols-empty-${lang}`))
    await page.keyboard.press('Escape')
    await page.getByTestId('tree-picker-drop').waitFor({ state: 'detached' })
  }
  assert.deepEqual(errors, [])
})

// Each dialog and how it opens; its answers are the buttons of its foot.
const DIALOGS = [
  {
    dialog: 'portfolio-modal',
    open: async () => {
      await sectionButton(page, 'backtests').click()
      await page.getByTestId('new-portfolio').click()
    },
  },
  {
    dialog: 'analysis-modal',
    open: async () => {
      await openBacktest(page, 'Gold breakout')
      await page.getByTestId('dash-settings').click()
    },
  },
  {
    dialog: 'trade-columns',
    open: async () => {
      await page.locator('[data-tab="trades"]').click()
      await page.getByTestId('tl-columns').click()
    },
  },
  {
    dialog: 'eq-source-dialog',
    open: async () => {
      await page.locator('[data-tab="equity"]').click()
      await page.getByTestId('eq-source-open').first().click()
    },
  },
]

test('a dialog\'s answers can be reached at every window height, down to 360 px', async () => {
  const unreachable = []
  try {
    await setStored(page, { 'lrv.lang': 'ru', 'lrv.bt.listMode': 'bottom' })
    for (const height of [450, 360]) {
      for (const { dialog, open } of DIALOGS) {
        // opened in the full window, which is then made smaller, as a trader does
        await page.setViewportSize(VIEWPORT)
        await open()
        const box = page.getByTestId(dialog)
        await box.waitFor()
        await page.setViewportSize({ width: 1024, height })
        const answers = box.locator('.modal-foot button')
        assert.ok((await answers.count()) > 0, `${dialog}: no answers`)
        for (const answer of await answers.all()) {
          await answer.evaluate((el) => el.scrollIntoView({ block: 'nearest' }))
          const screen = { x: 0, y: 0, width: 1024, height }
          const where = `${height} px, ${dialog}, "${(await answer.textContent()).trim()}"`
          if (!inside(await answer.boundingBox(), screen) || !(await clickable(answer))) unreachable.push(where)
        }
        if (dialog === 'portfolio-modal') await themeShots(page, join(shots, `small-dialog-${height}`))
        await page.keyboard.press('Escape')
        await box.waitFor({ state: 'detached' })
      }
    }
  } finally {
    await page.setViewportSize(VIEWPORT)
  }
  assert.deepEqual(unreachable, [])
  assert.deepEqual(errors, [])
})
