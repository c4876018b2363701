// The printable report prints a picture of every chart in place of its canvas, as drawn: the same
// pixel size as the canvas, and the canvases themselves left out of print.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

let browser
let serve

before(async () => {
  browser = await launchBrowser()
  serve = await startServe()
})

after(async () => {
  await browser?.close()
  await serve?.stop()
})

test('each printed chart is a picture of its drawn canvas', async () => {
  const path = join(serve.home, 'print.html')
  writeFileSync(path, syntheticReport(syntheticTrades(40), { expert: 'Printed' }))
  const { page, errors } = await openApp(browser, serve, { viewport: { width: 1400, height: 1000 } })
  await importReports(page, [path])
  await page.getByTestId('report-name').first().click()
  await page.getByTestId('ov-net').waitFor()
  await page.getByTestId('dash-export-pdf').click()
  const report = page.getByTestId('pdf-report')
  await report.waitFor()
  const pictures = report.getByTestId('chart-picture')
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="pdf-report"] [data-testid="chart-picture"]').length === 7)
  assert.equal(await pictures.first().isVisible(), false, 'on screen the canvas shows')

  await page.emulateMedia({ media: 'print' })
  const printed = await report.evaluate((root) =>
    [...root.querySelectorAll('.uplot-frame')].map((frame) => {
      const canvas = frame.querySelector('canvas')
      const img = frame.querySelector('[data-testid="chart-picture"]')
      return {
        canvasShown: canvas.getClientRects().length > 0,
        pictureShown: img.getClientRects().length > 0,
        same: img.naturalWidth === canvas.width && img.naturalHeight === canvas.height,
        height: img.getBoundingClientRect().height,
      }
    }),
  )
  assert.equal(printed.length, 7)
  for (const chart of printed) {
    assert.deepEqual([chart.canvasShown, chart.pictureShown, chart.same], [false, true, true])
    assert.ok(chart.height > 100, `a printed chart ${chart.height} px high`)
  }
  await page.emulateMedia({ media: 'screen' })
  assert.deepEqual(errors, [])
})
