import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, importReports, openApp, setStored } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'
const serve = await startServe({}, { port: await freePort() })
const browser = await launchBrowser()
const context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
const { page, errors } = await openApp(context, serve)
const dir = join(serve.home, 'reports'); mkdirSync(dir, { recursive: true })
writeFileSync(join(dir, 'Gold breakout.html'), syntheticReport(syntheticTrades(400)))
const gold = syntheticTrades(300).map((t) => ({ ...t, symbol: 'XAUUSD.PRO', profit: t.profit * 3 }))
writeFileSync(join(dir, 'Deep drawdown.html'), syntheticReport(gold, { deposit: 100 }))
await importReports(page, [join(dir, 'Gold breakout.html'), join(dir, 'Deep drawdown.html')])
const out = '/tmp/h57'
for (const [w, h] of [[1024, 768], [1440, 900]]) {
  await page.setViewportSize({ width: w, height: h })
  for (const lang of ['en', 'ru']) {
    await setStored(page, { 'lrv.lang': lang, 'lrv.bt.listMode': 'bottom' })
    await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
    await page.waitForTimeout(800)
    await page.screenshot({ path: `${out}/list-${w}-${lang}.png` })
    await page.getByTestId('report-name').getByText('Gold breakout', { exact: true }).click()
    await page.getByTestId('ov-net').waitFor()
    await page.locator('[data-tab="trades"]').click()
    await page.waitForTimeout(500)
    await page.screenshot({ path: `${out}/trades-${w}-${lang}.png` })
    await page.locator('[data-tab="equity"]').click()
    await page.waitForTimeout(1000)
    await page.screenshot({ path: `${out}/equity-${w}-${lang}.png` })
    await page.getByTestId('topnav').locator('[data-section="tester"]').click()
    await page.waitForTimeout(800)
    await page.screenshot({ path: `${out}/tester-${w}-${lang}.png`, fullPage: true })
  }
}
console.log(errors)
await browser.close(); await serve.stop()
