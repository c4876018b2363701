import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { freePort, importReports, openApp } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'
const serve = await startServe({}, { port: await freePort() })
const browser = await launchBrowser()
const context = await browser.newContext({ viewport: { width: 1024, height: 768 } })
const { page } = await openApp(context, serve)
const dir = join(serve.home, 'reports'); mkdirSync(dir, { recursive: true })
const sizes = process.argv.slice(2).map(Number)
const files = sizes.map((n) => { const f = join(dir, `P${n}.html`); writeFileSync(f, syntheticReport(syntheticTrades(n))); return f })
await importReports(page, files, { timeout: 300000 })
for (const n of sizes) {
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await page.getByTestId('report-name').getByText(`P${n}`, { exact: true }).click()
  await page.getByTestId('ov-net').waitFor()
  await page.getByTestId('dash-export-pdf').click()
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="pdf-trade-row"]').length === n, n, { timeout: 120000 })
  await page.waitForTimeout(300)
  const pdf = `/tmp/h57/p${n}.pdf`
  await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true, timeout: 300000 })
  const pages = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).split('\f').filter((p) => p.trim())
  const tails = pages.slice(0, 4).map((p) => p.trim().split('\n').filter((l) => l.trim()).slice(-2).map((l) => l.trim().slice(0, 50)).join(' | '))
  console.log(n, pages.length, JSON.stringify(tails), 'LAST:', JSON.stringify(pages.at(-1).trim().split('\n').filter((l) => l.trim()).slice(0, 2)))
  await page.getByTestId('pdf-close').click()
}
await browser.close(); await serve.stop()
