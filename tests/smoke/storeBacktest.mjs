// Stores one small synthetic backtest in the program home given as the argument: a serve run on
// that home imports the report through the page, as a user would, and leaves the database behind.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../../page/e2e/harness.mjs'
import { importReports, openApp } from '../../page/e2e/pageSteps.mjs'
import { syntheticReport, syntheticTrades } from '../../page/e2e/syntheticReport.mjs'

const home = process.argv[2]
const reports = join(home, 'reports')
mkdirSync(reports, { recursive: true })
const path = join(reports, 'smoke.html')
writeFileSync(path, syntheticReport(syntheticTrades(60), { expert: 'Smoke' }))

const serve = await startServe({}, { home })
const browser = await launchBrowser()
try {
  const { page, errors } = await openApp(browser, serve)
  await importReports(page, [path])
  if (errors.length) throw new Error(`the page failed while importing: ${errors.join('; ')}`)
} finally {
  await browser.close()
  await serve.stop()
}
