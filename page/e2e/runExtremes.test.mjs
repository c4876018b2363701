// Backtests at the edges of what a run gives, at 1024×768 and 1440×900, in English and Russian,
// both themes: a long expert name yields on the dashboard's run line while the symbol, the
// timeframe and the dates stay whole; a run without trades shows a dash for the ratios it cannot
// measure, not a zero in the loss colour, and its equity chart spans the run's own dates at its
// deposit; the printed report of such a run, and of one that only won, reads what the overview
// reads and draws the same flat line, with no value scale on small charts that have no bar.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { LANGS, SIZES, openBacktest, setStored, startWithReports, toggledThemeShots } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
// 110 characters
const EXPERT = 'Adaptive Breakout Grid Expert with Trailing Stop, News Filter, Session Window and Weekly Reset v4.2 (Build 27)'

let start
let page
let errors

before(async () => {
  assert.equal(EXPERT.length, 110)
  mkdirSync(shots, { recursive: true })
  const won = syntheticTrades(12).map((t, k) => ({ ...t, profit: 15 + k }))
  start = await startWithReports({
    viewport: SIZES[0],
    reports: {
      'Long expert': syntheticReport(syntheticTrades(20), { expert: EXPERT }),
      'No trades': syntheticReport([]),
      'Only won': syntheticReport(won, { expert: 'Only won' }),
    },
  })
  ;({ page, errors } = start)
})

after(async () => {
  await start?.stop()
})

// Every size and language, each opened in both themes through the page's own toggle.
async function eachView(check) {
  for (const size of SIZES)
    for (const lang of LANGS) {
      await page.setViewportSize(size)
      await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'bottom' })
      for (const theme of ['dark', 'light']) {
        if (theme === 'light') await page.getByTestId('theme-toggle').click()
        await page.locator(`html[data-theme="${theme}"]`).waitFor({ state: 'attached' })
        await check(`${size.width}, ${lang}, ${theme}`, `${size.width}-${lang}`, theme)
      }
      await page.getByTestId('theme-toggle').click()
      await page.locator('html[data-theme="dark"]').waitFor({ state: 'attached' })
    }
}

// In the page: for each wanted text of the element, on how many lines it stands and how many px of
// it lie out of the boxes that clip it (the element and every box between it and the text).
function wholeTexts([el, wanted]) {
  const nodes = []
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
  for (let node = walk.nextNode(); node; node = walk.nextNode()) nodes.push(node)
  const text = nodes.map((n) => n.textContent).join('')
  return wanted.map((w) => {
    const at = text.indexOf(w)
    if (at < 0) return [w, 0, Infinity]
    const tops = new Set()
    let cut = 0
    let start = 0
    for (const node of nodes) {
      const from = Math.max(at, start)
      const to = Math.min(at + w.length, start + node.textContent.length)
      if (from < to) {
        const range = document.createRange()
        range.setStart(node, from - start)
        range.setEnd(node, to - start)
        const clips = []
        for (let box = node.parentElement; box; box = box.parentElement) {
          if (box === el || getComputedStyle(box).overflowX !== 'visible') clips.push(box.getBoundingClientRect())
          if (box === el) break
        }
        for (const r of range.getClientRects()) {
          if (r.width === 0) continue
          tops.add(Math.round(r.top))
          for (const c of clips) cut = Math.max(cut, r.right - c.right, c.left - r.left)
        }
      }
      start += node.textContent.length
    }
    return [w, tops.size, cut]
  })
}

test('a long expert name yields on the run line; the symbol, the timeframe and the dates stay whole', async () => {
  await eachView(async (where, shot, theme) => {
    if (theme === 'dark') await openBacktest(page, 'Long expert')
    const meta = await page.getByTestId('dash-meta').elementHandle()
    for (const [text, lines, cut] of await page.evaluate(wholeTexts, [meta, ['EURUSD · H1', '2024-01-01 – 2024-12-31']])) {
      assert.equal(lines, 1, `${where}: "${text}" stands on ${lines} lines`)
      assert.ok(cut <= 0.5, `${where}: "${text}" is cut by ${cut} px`)
    }
    const expert = page.getByTestId('dash-expert')
    assert.equal(await expert.getAttribute('title'), EXPERT, `${where}: the whole name is the tooltip`)
    assert.ok(await expert.evaluate((e) => e.scrollWidth > e.clientWidth && e.clientWidth > 0), `${where}: the name yields, cut`)
    if (theme === 'dark') await toggledThemeShots(page, join(shots, `extremes-expert-${shot}`))
  })
  assert.deepEqual(errors, [])
})

// The text and colour of a tile's value, with the page's loss colour.
async function tileValue(index) {
  return page
    .getByTestId('kpi')
    .nth(index)
    .getByTestId('kpi-value')
    .evaluate((el) => {
      const probe = document.createElement('span')
      probe.style.color = 'var(--neg)'
      document.body.append(probe)
      const loss = getComputedStyle(probe).color
      probe.remove()
      return { text: el.textContent.trim(), loss: getComputedStyle(el).color === loss }
    })
}

// The plot stands 70 px from the equity panel's left edge and 24 px from its right.
const PLOT = { left: 70, right: 24 }

// The tooltip's lines a pixel inside the plot's left or right end.
async function tooltipAt(end) {
  const box = await page.getByTestId('eq-panel-equity').boundingBox()
  const x = end === 'left' ? box.x + PLOT.left + 1 : box.x + box.width - PLOT.right - 1
  await page.mouse.move(x, box.y + box.height * 0.5)
  const tip = page.getByTestId('eq-tooltip')
  await tip.waitFor({ timeout: 5000 })
  return tip.locator('div').allTextContents()
}

test('a run without trades shows a dash for what it cannot measure, and its chart spans its dates at its deposit', async () => {
  await eachView(async (where, shot, theme) => {
    if (theme === 'dark') await openBacktest(page, 'No trades')
    else await page.locator('[data-tab="overview"]').click()
    // profit factor, return over drawdown, win rate
    for (const index of [2, 5, 6]) {
      const value = await tileValue(index)
      assert.deepEqual(value, { text: '—', loss: false }, `${where}: tile ${index}`)
    }
    if (theme === 'dark') await toggledThemeShots(page, join(shots, `extremes-empty-overview-${shot}`))
    await page.locator('[data-tab="equity"]').click()
    await page.getByTestId('equity-chart').locator('canvas').first().waitFor()
    // a pixel inside either end of a year is within a day of its ends
    const first = await tooltipAt('left')
    assert.match(first[0], /^2024\.01\.01 /, `${where}: the chart starts on the run's first day`)
    assert.match(first[1], /: 10000\.00$/, `${where}: at the deposit`)
    const last = await tooltipAt('right')
    assert.match(last[0], /^2024\.12\.3[01] /, `${where}: the chart ends on the run's last day`)
    assert.match(last[1], /: 10000\.00$/, `${where}: at the deposit`)
    await page.mouse.move(0, 0)
    if (theme === 'dark') await toggledThemeShots(page, join(shots, `extremes-empty-equity-${shot}`))
  })
  assert.deepEqual(errors, [])
})

// In the page: the printed report's canvases, each with the number of its pixels near the accent
// colour and of the drawn pixels left of its plot (where a value axis writes its labels).
function printedCanvases() {
  return [...document.querySelectorAll('[data-testid="pdf-report"] canvas')].map((c) => {
    const ctx = c.getContext('2d')
    const { data } = ctx.getImageData(0, 0, c.width, c.height)
    let accent = 0
    let left = 0
    for (let i = 0; i < data.length; i += 4) {
      const x = (i / 4) % c.width
      if (data[i + 3] > 200 && Math.abs(data[i] - 94) < 30 && Math.abs(data[i + 1] - 106) < 30 && Math.abs(data[i + 2] - 210) < 30) accent++
      if (x < 80 && data[i + 3] > 0) left++
    }
    return { accent, left }
  })
}

// Where the printed tiles stand: profit factor, return over drawdown, win rate, average trade,
// annual per cent over drawdown per cent.
const TILE_AT = { PF: 2, 'Ret/DD': 3, Win: 4, Avg: 9, Annual: 10 }

// The printed tiles' values in their order, each with its colour class.
async function printedTiles() {
  return page.getByTestId('pdf-tile-value').evaluateAll((values) =>
    values.map((v) => ({ text: v.textContent.trim(), cls: [...v.classList].filter((c) => c !== 'pdf-num').join(' ') })),
  )
}

test('the printed report of a run without trades and of one that only won reads what the overview reads', async () => {
  const dash = { text: '—', cls: '' }
  const cases = [
    { name: 'No trades', missing: [2, 5, 6, 10], printed: ['PF', 'Ret/DD', 'Win', 'Annual', 'Avg'], blank: 6 },
    { name: 'Only won', missing: [5], printed: ['Ret/DD', 'Annual'], blank: 0 },
  ]
  await eachView(async (where, shot, theme) => {
    for (const c of cases) {
      await openBacktest(page, c.name)
      for (const index of c.missing) assert.equal((await tileValue(index)).text, '—', `${where}, ${c.name}: overview tile ${index}`)
      await page.getByTestId('dash-export-pdf').click()
      await page.getByTestId('pdf-report').waitFor()
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="pdf-report"] canvas').length === 7)
      const tiles = await printedTiles()
      for (const key of c.printed) assert.deepEqual(tiles[TILE_AT[key]], dash, `${where}, ${c.name}: printed ${key}`)
      const canvases = await page.evaluate(printedCanvases)
      assert.ok(canvases[0].accent > 400, `${where}, ${c.name}: the balance curve is drawn (${canvases[0].accent} px)`)
      const blank = canvases.slice(1).filter((m) => m.left === 0).length
      assert.equal(blank, c.blank, `${where}, ${c.name}: small charts without a value scale`)
      if (c.name === 'No trades') await page.screenshot({ path: join(shots, `extremes-print-${shot}-${theme}.png`) })
      await page.getByTestId('pdf-close').click()
      await page.getByTestId('pdf-report').waitFor({ state: 'detached' })
    }
  })
  assert.deepEqual(errors, [])
})
