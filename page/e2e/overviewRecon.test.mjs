// The overview's equity drawdown after a reconstruction from the feed cache: one from ticks is
// named so, one that valued part of the positions says its quality, and one that valued no hour
// of the positions leaves the report's own figure.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { writeTickCache } from './equityMarket.mjs'
import { launchBrowser, startServe } from './harness.mjs'
import { createHomes, importReports, openApp, useUtcCache } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const HOUR = 3_600_000
const shots = join(dirname(fileURLToPath(import.meta.url)), '..', 'test-results')

let browser
const { newHome, removeAll } = createHomes('lrv-e2e-overview-')

before(async () => {
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  removeAll()
})

// Imports the report, reconstructs its equity from the cache's ticks and answers the overview's
// equity drawdown tile as [value, third line]; `look` sees the page, the tile and the chart's
// quality figure before it closes.
async function equityTileAfterTicks(ticksOf, look = async () => {}) {
  const home = newHome()
  const cache = join(home, 'cache')
  const trades = syntheticTrades(4)
  writeTickCache(cache, ticksOf(trades))
  const report = join(home, 'Ticked.html')
  writeFileSync(report, syntheticReport(trades, { expert: 'Ticked' }))
  const serve = await startServe({}, { home })
  try {
    const { page, errors } = await openApp(browser, serve, { viewport: { width: 1400, height: 1100 } })
    await useUtcCache(page, cache)
    await importReports(page, [report])
    await page.getByTestId('report-name').getByText('Ticked', { exact: true }).click()
    const tile = page.getByTestId('kpi').nth(8)
    assert.deepEqual([await tile.getByTestId('kpi-value').textContent(), await tile.getByTestId('kpi-line').textContent()], ['$55', '0.55%'])

    await page.locator('[data-tab="equity"]').click()
    await page.getByTestId('eq-source-open').click()
    const dialog = page.getByTestId('eq-source-dialog')
    await dialog.getByTestId('eq-src-duka').click()
    await dialog.getByTestId('eq-kind-ticks').click()
    await dialog.getByTestId('eq-source-run').click()
    await page.getByTestId('eq-quality').waitFor({ timeout: 30000 })
    const chartQuality = (await page.getByTestId('eq-quality').textContent()).trim()
    await page.locator('[data-tab="overview"]').click()
    const figures = [(await tile.getByTestId('kpi-value').textContent()).trim(), (await tile.getByTestId('kpi-line').textContent()).trim()]
    await look(page, tile, chartQuality)
    assert.deepEqual(errors, [])
    return figures
  } finally {
    await serve.stop()
  }
}

test('a reconstruction from ticks shows its drawdown named by the word for ticks', async () => {
  const [value, line] = await equityTileAfterTicks((trades) => trades)
  assert.match(value, /^\$\d+$/)
  assert.match(line, /^\d+\.\d\d% · Ticks$/)
})

test('a reconstruction that valued no hour of the positions leaves the report\'s equity drawdown', async () => {
  // ticks only in the hours before each trade opens
  const early = (trades) => trades.map((t) => ({ ...t, openMs: t.openMs - 6 * HOUR, closeMs: t.closeMs - 6 * HOUR }))
  assert.deepEqual(await equityTileAfterTicks(early), ['$55', '0.55%'])
})

test('a reconstruction with ticks for two of four trades says its quality beside the kind, in the chart\'s colour', async () => {
  const [value, line] = await equityTileAfterTicks(
    (trades) => trades.slice(0, 2),
    async (page, tile, chartQuality) => {
      const shown = tile.locator('b.warn')
      assert.equal(await shown.textContent(), chartQuality)
      await page.setViewportSize({ width: 1024, height: 768 })
      for (const theme of ['dark', 'light']) {
        if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.getByTestId('theme-toggle').click()
        // the chart's warning colour, resolved as the browser paints it
        const amber = await shown.evaluate((b) => {
          const probe = document.createElement('span')
          probe.style.color = 'var(--amber)'
          b.parentElement.append(probe)
          const colour = getComputedStyle(probe).color
          probe.remove()
          return colour
        })
        assert.equal(await shown.evaluate((b) => getComputedStyle(b).color), amber, theme)
        await tile.screenshot({ path: join(shots, `overview-quality-tile-${theme}.png`) })
        await page.screenshot({ path: join(shots, `overview-quality-${theme}.png`) })
      }
    },
  )
  assert.match(value, /^\$\d+$/)
  assert.match(line, /^\d+\.\d\d% · Ticks · MQ \d+\.\d%$/)
  assert.notEqual(line.endsWith('MQ 100.0%'), true)
})
