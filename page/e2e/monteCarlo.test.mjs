// Monte Carlo at 1024x768 in English and Russian, both themes: a small losing average reads as a
// loss in the loss colour, and the projection ends at the last simulated trade.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, importReports, openApp, setStored } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const FUTURE = 3000

let home
let browser

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-e2e-mc-'))
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  if (home) rmSync(home, { recursive: true, force: true })
})

// The element's text colour beside the page's loss and gain colours.
function colours(locator) {
  return locator.evaluate((el) => {
    const probe = (v) => {
      const s = document.createElement('span')
      s.style.color = `var(${v})`
      document.body.append(s)
      const c = getComputedStyle(s).color
      s.remove()
      return c
    }
    return { own: getComputedStyle(el).color, neg: probe('--neg'), pos: probe('--pos') }
  })
}

test('a small losing average reads as a loss, and the projection reaches the last trade, in English and Russian at 1024x768', async () => {
  // results of +10 and -10.80 in turn: an average of -0.40 a trade
  const trades = syntheticTrades(40).map((t, k) => ({ ...t, profit: k % 2 ? -10.8 : 10 }))
  const dir = join(home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Thin edge.html')
  writeFileSync(path, syntheticReport(trades))
  const serve = await startServe({}, { home, port: await freePort() })
  try {
    for (const [lang, label] of [
      ['en', 'Avg P&L'],
      ['ru', 'Средний P&L'],
    ]) {
      const context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
      const { page, errors } = await openApp(context, serve)
      await setStored(page, { 'lrv.lang': lang })
      if (lang === 'en') await importReports(page, [path])
      else await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
      await page.getByTestId('report-name').getByText('Thin edge', { exact: true }).click()
      await page.getByTestId('ov-net').waitFor()
      await page.locator('[data-tab="mc"]').click()
      await page.getByTestId('mc-sims-500').click()
      await page.getByTestId('mc-future').fill(String(FUTURE))
      await page.getByTestId('mc-run').click()
      await page.getByTestId('mc-tiles').waitFor({ timeout: 60_000 })

      const avgFigure = page.getByTestId('mc-strip').locator('div').nth(3)
      assert.match(await avgFigure.textContent(), new RegExp(label.replace('&', '\\&')))
      const avg = avgFigure.locator('b')
      assert.equal((await avg.textContent()).trim(), '-$0')
      for (const theme of ['dark', 'light']) {
        if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) {
          await page.getByTestId('theme-toggle').click()
        }
        const c = await colours(avg)
        assert.equal(c.own, c.neg, `${lang} ${theme}: the average is drawn in ${c.own}`)
        assert.notEqual(c.own, c.pos)

        // the tooltip at the right end of the projection names the last trade
        const plot = page.getByTestId('monte-carlo').locator('.u-over').first()
        await plot.scrollIntoViewIfNeeded()
        const box = await plot.boundingBox()
        await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2)
        await page.waitForFunction((last) => [...document.querySelectorAll('.chart-tip')].some((t) => t.textContent.includes(last)), `T${FUTURE}`)
        await page.screenshot({ path: join(shots, `mc-1024-${lang}-${theme}.png`), fullPage: true })
      }
      assert.deepEqual(errors, [])
      await context.close()
    }
  } finally {
    await serve.stop()
  }
})
