// Figures that stay whole at 1024×768 and 1440×900, in English and Russian, both themes: the trades
// table cuts no time, price or figure and no heading runs into its neighbour; the equity chart and
// its time axis stand above the bottom list, also under a name that pushes the dashboard's buttons
// onto a row of their own and after the window is resized; the list pages' figure columns (backtests
// and portfolios) hold their widest figure; the tester's list scrolls sideways inside its card with
// its header, a fade over the edge that hides columns; the bottom list's count shows only once its
// list has loaded.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import {
  LANGS,
  SIZES,
  addPortfolio,
  importReports,
  openBacktest,
  sectionButton,
  setStored,
  sqlExecute,
  sqlSelect,
  startWithReports,
  toggledThemeShots,
} from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
// columns whose texts are never cut
const WHOLE = ['idx', 'type', 'volume', 'openTime', 'openPrice', 'closeTime', 'closePrice', 'pl', 'pips', 'plPct']
// names long enough to push a dashboard's buttons onto a row of their own at 1440 as at 1024
const LONG_BACKTEST = 'Gold breakout with a trailing stop, a news filter, a session window and a weekly reset of its grid'
const LONG_PORTFOLIO = 'Deep ten, the whole drawdown study over every session of the year, with its weekly resets and grids'

let start
let page
let errors

// The cells of the locator's rows whose text is wider than the cell: [column, text, overflow px].
function cutCells(locator, columns) {
  return locator.evaluateAll(
    (cells, cols) =>
      cells
        .filter((c) => cols === null || cols.includes(c.dataset.col))
        .filter((c) => c.scrollWidth > c.clientWidth)
        .map((c) => [c.dataset.col ?? '', c.textContent.trim(), c.scrollWidth - c.clientWidth]),
    columns,
  )
}

// Each heading's text against its own box: [text, px out of the box].
function headingsOut(locator) {
  return locator.evaluateAll((heads) =>
    heads.map((th) => {
      const box = th.getBoundingClientRect()
      const range = document.createRange()
      range.selectNodeContents(th)
      const out = Math.max(0, ...[...range.getClientRects()].map((r) => Math.max(box.left - r.left, r.right - box.right)))
      return [th.textContent.trim(), out]
    }),
  )
}

// Each heading's lines: the words split over two lines, the number of lines, and the room a comment's
// heading has beyond its one-line width (px, its padding excluded).
function headingLines(locator) {
  return locator.evaluateAll((heads) =>
    heads.map((th) => {
      const split = []
      const tops = new Set()
      const range = document.createRange()
      const walk = document.createTreeWalker(th, NodeFilter.SHOW_TEXT)
      for (let node = walk.nextNode(); node; node = walk.nextNode())
        for (const word of node.textContent.matchAll(/\S+/g)) {
          range.setStart(node, word.index)
          range.setEnd(node, word.index + word[0].length)
          const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)))
          if (lines.size > 1) split.push(word[0])
          for (const top of lines) tops.add(top)
        }
      const style = getComputedStyle(th)
      const inner = th.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
      // the width of its text and mark on one line, as the heading's own line would hold them
      const was = th.style.whiteSpace
      th.style.whiteSpace = 'nowrap'
      range.selectNodeContents(th)
      const oneLine = range.getBoundingClientRect().width
      th.style.whiteSpace = was
      return { col: th.dataset.col, text: th.textContent.trim(), split, lines: tops.size, slack: inner - oneLine }
    }),
  )
}

before(async () => {
  mkdirSync(shots, { recursive: true })
  // a drawdown of nineteen times the deposit, on a symbol with a long name
  const deep = syntheticTrades(120).map((t, k) => ({ ...t, profit: k < 60 ? -32 : 5 }))
  const report = syntheticReport(deep, { deposit: 100 }).replace('<td>Symbol:</td><td>EURUSD</td>', '<td>Symbol:</td><td>XAUUSD.PRO</td>')
  start = await startWithReports({
    viewport: SIZES[0],
    reports: {
      'Gold breakout': syntheticReport(syntheticTrades(400)),
      'Deep drawdown': report,
      [LONG_BACKTEST]: syntheticReport(syntheticTrades(60)),
    },
  })
  ;({ page, errors } = start)
  const dir = start.reportsDir
  // a dozen runs of the tester, more than its card shows at once
  const runs = Array.from({ length: 12 }, (_, k) => join(dir, `Tester run ${k + 1}.html`))
  for (const path of runs) writeFileSync(path, syntheticReport(syntheticTrades(5)))
  await importReports(page, runs)
  await sqlExecute(page, "UPDATE reports SET source = 'tester' WHERE name LIKE 'Tester run %'")
  // a portfolio of the deep drawdown, tenfold
  const [{ id }] = await sqlSelect(page, "SELECT id FROM reports WHERE name = 'Deep drawdown'")
  await addPortfolio(page, 1, 'Deep ten', [[id, 10]])
  // the same under a long name
  await addPortfolio(page, 2, LONG_PORTFOLIO, [[id, 10]])
})

after(async () => {
  await start?.stop()
})

test('the trades table cuts no time, price or figure and no heading, in both list modes', async () => {
  for (const size of SIZES)
    for (const lang of LANGS)
      for (const mode of ['sidebar', 'bottom']) {
        await page.setViewportSize(size)
        await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': mode })
        await openBacktest(page, 'Gold breakout')
        await page.locator('[data-tab="trades"]').click()
        await page.getByTestId('tl-row').first().waitFor()
        const where = `${size.width}, ${lang}, ${mode}`
        const meta = page.getByTestId('dash-meta')
        const metaCut = await meta.evaluate((e) => e.scrollWidth - e.clientWidth)
        assert.ok(metaCut <= 0, `${where}: the run's line "${(await meta.textContent()).trim()}" is cut by ${metaCut} px`)
        // the run's dates stand whole on one line
        const dates = await meta.evaluate((e) => {
          const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT)
          for (let node = walk.nextNode(); node; node = walk.nextNode()) {
            const at = node.textContent.search(/\d{4}-\d{2}-\d{2} – \d{4}-\d{2}-\d{2}/)
            if (at < 0) continue
            const range = document.createRange()
            range.setStart(node, at)
            range.setEnd(node, at + 23)
            const rects = [...range.getClientRects()]
            const shown = node.parentElement.getBoundingClientRect().right
            return { lines: new Set(rects.map((r) => Math.round(r.top))).size, cut: Math.max(...rects.map((r) => r.right)) - shown }
          }
          return { lines: 0, cut: 0 }
        })
        assert.equal(dates.lines, 1, `${where}: the run's dates stand on ${dates.lines} lines`)
        assert.ok(dates.cut <= 0.5, `${where}: the run's dates are cut by ${dates.cut} px`)
        assert.deepEqual(await cutCells(page.locator('[data-testid="tl-row"] td'), WHOLE), [], `${where}: cut cells`)
        for (const [text, out] of await headingsOut(page.locator('[data-testid="tl-table"] th')))
          assert.ok(out <= 0.5, `${where}: the heading "${text}" runs ${out} px out of its column`)
        // a heading breaks between its words only, and only once the comment has given up its room
        const heads = await headingLines(page.locator('[data-testid="tl-table"] th'))
        for (const h of heads) assert.deepEqual(h.split, [], `${where}: the heading "${h.text}" breaks inside a word`)
        const wrapped = heads.filter((h) => h.col !== 'comment' && h.lines > 1).map((h) => h.text)
        const comment = heads.find((h) => h.col === 'comment')
        if (wrapped.length > 0) assert.ok(comment.slack <= 2, `${where}: ${wrapped.join(', ')} wrap beside a comment ${comment.slack} px wider than its heading`)
        // a table wider than its frame shows a fade over the edge that hides columns
        const wide = await page.getByTestId('tl-table').evaluate((t) => t.getBoundingClientRect().width > t.parentElement.clientWidth + 1)
        await page.getByTestId('tl-frame').getByTestId('scroll-fade-after').waitFor({ state: wide ? 'visible' : 'detached' })
        // with the whole width of 1440 px every heading stands on one line
        if (size.width === 1440 && mode === 'bottom') assert.deepEqual(wrapped, [], `${where}: headings wrap`)
        if (mode === 'bottom') await toggledThemeShots(page, join(shots, `figures-trades-${size.width}-${lang}`))
      }
  assert.deepEqual(errors, [])
})

// In the page: what of the equity chart stands out of view, as [what, px out]: its panels, slider
// and canvases (the time axis is drawn at the foot of the last panel's canvas) past the top of the
// bottom list, its top above the window's body.
function chartOutOfView() {
  const box = (el) => el.getBoundingClientRect()
  const list = box(document.querySelector('[data-testid="list-bottom"]'))
  const body = box(document.querySelector('main[data-section]'))
  const out = []
  for (const testid of ['eq-panel-equity', 'eq-slider']) {
    const bottom = box(document.querySelector(`[data-testid="${testid}"]`)).bottom
    out.push([`${testid} ends at ${bottom}, the list starts at ${list.top}`, bottom - list.top])
  }
  for (const canvas of document.querySelectorAll('[data-testid="eq-panel-equity"] canvas'))
    out.push([`a canvas ends at ${box(canvas).bottom}, the list starts at ${list.top}`, box(canvas).bottom - list.top])
  const top = box(document.querySelector('[data-testid="eq-panel-equity"]')).top
  out.push([`the chart starts at ${top}, the body at ${body.top}`, body.top - top])
  return out.filter(([, px]) => px > 0.5)
}

// The chart in view once the page has laid it out anew (a resize is measured a frame later).
async function assertChartInView(page, where) {
  await page.waitForFunction(`(${chartOutOfView})().length === 0`, null, { timeout: 3000 }).catch(() => undefined)
  assert.deepEqual(await page.evaluate(chartOutOfView), [], where)
}

// Opens the equity tab of a backtest or portfolio by name; whether its buttons stand under its title.
async function openEquity(page, view) {
  if (view.portfolio) {
    await sectionButton(page, 'portfolios').click()
    await page.getByTestId('pf-name').getByText(view.name, { exact: true }).click()
    await page.getByTestId('pf-title').waitFor()
  } else await openBacktest(page, view.name)
  await page.locator('[data-tab="equity"]').click()
  await page.getByTestId('equity-chart').locator('canvas').first().waitFor()
  const back = await page.getByTestId('dash-back').boundingBox()
  const settings = await page.getByTestId('dash-settings').boundingBox()
  return settings.y >= back.y + back.height
}

test('the equity chart and its time axis stand above the bottom list, whatever stands above it and after a resize', async () => {
  const views = [
    { name: 'Gold breakout', wraps: false },
    { name: LONG_BACKTEST, wraps: true },
    { name: LONG_PORTFOLIO, portfolio: true, wraps: true },
  ]
  for (const lang of LANGS)
    for (const view of views) {
      await page.setViewportSize(SIZES[0])
      await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'bottom' })
      const wrapped = await openEquity(page, view)
      if (view.wraps) assert.ok(wrapped, `${lang}, ${view.name}: the buttons stand under the title`)
      const list = await page.getByTestId('list-bottom').boundingBox()
      // the default height, its top border included
      assert.ok(Math.abs(list.height - 280) <= 1, `the list is ${list.height} px high`)
      // opened at 1024, then the window made larger and smaller again, in both themes
      for (const size of [SIZES[0], SIZES[1], SIZES[0]]) {
        await page.setViewportSize(size)
        const where = `${size.width}, ${lang}, ${view.name}`
        for (const theme of ['dark', 'light']) {
          if (theme === 'light') await page.getByTestId('theme-toggle').click()
          await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' })
          await assertChartInView(page, `${where}, ${theme}`)
        }
        await page.getByTestId('theme-toggle').click()
        await page.locator('html[data-theme="dark"]').waitFor({ state: 'attached' })
      }
      await toggledThemeShots(page, join(shots, `figures-equity-${lang}-${views.indexOf(view)}`))
    }
  assert.deepEqual(errors, [])
})

test('the list pages cut no figure and no symbol, and the tester list scrolls sideways under its header', async () => {
  for (const size of SIZES)
    for (const lang of LANGS) {
      await page.setViewportSize(size)
      await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'sidebar' })
      await sectionButton(page, 'backtests').click()
      await page.getByTestId('report-name').first().waitFor()
      await page.locator('[data-testid="bts-blocks"] td[data-col="dd"]').filter({ hasText: '%' }).first().waitFor()
      const where = `${size.width}, ${lang}`
      assert.deepEqual(await cutCells(page.locator('[data-testid="bts-blocks"] tbody td:not(:nth-child(2))'), null), [], `${where}: cut list cells`)
      assert.ok((await page.locator('[data-testid="bts-blocks"]').textContent()).includes('XAUUSD.PRO'))
      await toggledThemeShots(page, join(shots, `figures-list-${size.width}-${lang}`))

      await sectionButton(page, 'portfolios').click()
      await page.locator('[data-testid="pfs-blocks"] td[data-col="dd"]').filter({ hasText: '%' }).first().waitFor()
      assert.deepEqual(await cutCells(page.locator('[data-testid="pfs-blocks"] tbody td[data-col]'), null), [], `${where}: cut portfolio cells`)
      await toggledThemeShots(page, join(shots, `figures-portfolios-${size.width}-${lang}`))

      await sectionButton(page, 'tester').click()
      const card = page.getByTestId('tester-backtests')
      await card.getByTestId('bottom-table').waitFor()
      await card.getByTestId('bottom-row').first().waitFor()
      const fit = await card.getByTestId('bottom-table').evaluate((table) => {
        let frame = table.parentElement
        while (frame && getComputedStyle(frame).overflowX === 'visible') frame = frame.parentElement
        const cardBox = table.closest('[data-testid="tester-backtests"]').getBoundingClientRect()
        const frameBox = frame.getBoundingClientRect()
        const head = () => table.querySelector('thead th').getBoundingClientRect()
        const start = head()
        frame.scrollLeft = frame.scrollWidth
        frame.scrollTop = frame.scrollHeight
        const end = head()
        const scrolled = [frame.scrollLeft, frame.scrollTop]
        frame.scrollLeft = 0
        frame.scrollTop = 0
        return {
          wide: table.scrollWidth > frame.clientWidth,
          inside: frameBox.left >= cardBox.left - 1 && frameBox.right <= cardBox.right + 1 && frameBox.bottom <= cardBox.bottom + 1,
          // the one frame scrolls both ways: the header moves sideways with the rows and stays on top
          sideways: start.left - end.left,
          down: scrolled[1],
          headTop: end.top - frameBox.top,
        }
      })
      assert.ok(fit.wide, `${where}: the tester list is wider than its card`)
      assert.ok(fit.inside, `${where}: the tester list's scrolling frame lies inside its card`)
      assert.ok(fit.sideways > 0, `${where}: the header scrolls sideways with the rows`)
      assert.ok(fit.down > 0, `${where}: the same frame scrolls the rows down`)
      assert.ok(Math.abs(fit.headTop) <= 1, `${where}: the header stays on top, ${fit.headTop} px off`)
      assert.deepEqual(await cutCells(card.locator('[data-testid="bottom-row"] td'), null), [], `${where}: cut tester cells`)
      // at rest a fade over the right edge says more columns follow; at the end it moves to the left
      const scroller = card.getByTestId('bottom-scroll')
      const fadeAfter = card.getByTestId('scroll-fade-after')
      const fadeBefore = card.getByTestId('scroll-fade-before')
      await fadeAfter.waitFor()
      assert.equal(await fadeBefore.count(), 0, `${where}: a fade on the left at rest`)
      const [view, fade] = [await scroller.evaluate((e) => e.getBoundingClientRect().left + e.clientLeft + e.clientWidth), await fadeAfter.boundingBox()]
      assert.ok(Math.abs(fade.x + fade.width - view) <= 1 && fade.width >= 16, `${where}: the fade ends at ${fade.x + fade.width}, the view at ${view}`)
      assert.ok(fade.height >= 100, `${where}: the fade is ${fade.height} px high`)
      // the fade ends in the card's own colour, in either theme
      for (const theme of ['dark', 'light']) {
        if (theme === 'light') await page.getByTestId('theme-toggle').click()
        await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' })
        const tone = await fadeAfter.evaluate((f) => [getComputedStyle(f).backgroundImage, getComputedStyle(f.closest('[data-testid="tester-backtests"]')).backgroundColor])
        assert.ok(tone[0].includes(tone[1]), `${where}, ${theme}: the fade ${tone[0]} on a card of ${tone[1]}`)
      }
      await page.getByTestId('theme-toggle').click()
      await page.locator('html[data-theme="dark"]').waitFor({ state: 'attached' })
      await toggledThemeShots(page, join(shots, `figures-tester-${size.width}-${lang}`))
      await scroller.evaluate((e) => (e.scrollLeft = e.scrollWidth))
      await fadeBefore.waitFor()
      await fadeAfter.waitFor({ state: 'detached' })
      await scroller.evaluate((e) => (e.scrollLeft = 0))
      await fadeAfter.waitFor()
      await fadeBefore.waitFor({ state: 'detached' })
    }
  assert.deepEqual(errors, [])
})

test('the bottom list shows its count only once its list is known', async () => {
  await page.setViewportSize(SIZES[0])
  await setStored(page, { 'lrv.lang': 'en', 'lrv.bt.listMode': 'bottom' })
  await sectionButton(page, 'backtests').click()
  await page.evaluate(() => {
    window.__counts = []
    new MutationObserver(() => {
      const count = document.querySelector('[data-testid="bottom-count"]')
      if (count) window.__counts.push(count.textContent.trim())
    }).observe(document.body, { childList: true, subtree: true, characterData: true })
  })
  await page.getByTestId('report-name').getByText('Gold breakout', { exact: true }).click()
  await page.getByTestId('bottom-count').filter({ hasText: /^[1-9]\d* backtests$/ }).waitFor()
  const counts = await page.evaluate(() => window.__counts)
  assert.ok(!counts.includes('0 backtests'), `the count read ${JSON.stringify(counts)}`)
  assert.deepEqual(errors, [])
})
