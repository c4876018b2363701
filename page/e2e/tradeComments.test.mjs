// The List of trades at 1024 px: a comment cut to its column's room shows whole on hover (its
// tooltip) and on focus, in English and Russian.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { openBacktest, setStored, startWithReports, toggledThemeShots } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const COMMENTS = ['EMA20/50 + ADX14 Buy', 'EMA20/50 + ADX14 Sell after the London open']

let start
let page
let errors

before(async () => {
  mkdirSync(shots, { recursive: true })
  const trades = syntheticTrades(12).map((t, k) => ({ ...t, comment: COMMENTS[k % 2] }))
  start = await startWithReports({
    viewport: { width: 1024, height: 768 },
    reports: { Commented: syntheticReport(trades, { expert: 'Commented' }) },
  })
  ;({ page, errors } = start)
})

after(async () => {
  await start?.stop()
})

// Each drawn comment: its text, whether it is cut, its tooltip.
function comments() {
  return page.locator('[data-testid="tl-row"] .tl-cut').evaluateAll((cells) =>
    cells.map((c) => ({ text: c.textContent.trim(), cut: c.scrollWidth > c.clientWidth + 0.5, title: c.title })),
  )
}

test('at 1024 px a cut comment of the List of trades shows whole on hover and on focus', async () => {
  for (const lang of ['en', 'ru']) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'bottom' })
    await openBacktest(page, 'Commented')
    await page.locator('[data-tab="trades"]').click()
    await page.getByTestId('tl-row').first().waitFor()
    const shown = await comments()
    assert.ok(shown.some((c) => c.cut), `${lang}: no comment is cut at 1024 px, so nothing here is shown`)
    for (const c of shown) assert.equal(c.title, c.text, `${lang}: the tooltip of "${c.text}"`)
    const cut = page.locator('[data-testid="tl-row"] .tl-cut').nth(shown.findIndex((c) => c.cut))
    await cut.focus()
    const focused = await cut.evaluate((c) => ({ focused: document.activeElement === c, cut: c.scrollWidth > c.clientWidth + 0.5 }))
    assert.deepEqual(focused, { focused: true, cut: false }, `${lang}: the focused comment is still cut`)
    if (lang === 'en') await toggledThemeShots(page, join(shots, 'trade-comments-1024'))
    else await page.screenshot({ path: join(shots, 'trade-comments-1024-ru.png') })
  }
  assert.deepEqual(errors, [])
})
