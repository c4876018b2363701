import { launchBrowser, startServe } from './harness.mjs'
import { freePort, openApp } from './pageSteps.mjs'
const serve = await startServe({}, { port: await freePort() })
const browser = await launchBrowser()
const context = await browser.newContext({ viewport: { width: 1440, height: 900 } })
const { page } = await openApp(context, serve)
await page.getByTestId('topnav').locator('[data-section="tester"]').click()
await page.getByTestId('bottom-table').waitFor()
console.log(await page.evaluate(() => {
  const out = []
  let el = document.querySelector('[data-testid="bottom-table"]')
  while (el && el !== document.body) {
    const cs = getComputedStyle(el)
    out.push([el.className, el.clientWidth, el.scrollWidth, cs.overflowX, el.clientHeight, el.scrollHeight])
    el = el.parentElement
  }
  return out
}))
await browser.close(); await serve.stop()
