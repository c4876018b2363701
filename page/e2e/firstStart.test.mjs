// A first start on a machine without MetaTrader 5, at 1024×768 in English and Russian, both
// themes: the tester says that no terminal was found, a disabled "Run test" says what is missing,
// and a symbol refresh answers instead of doing nothing.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { openApp, setStored } from './pageSteps.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const NO_TERMINALS = { en: 'No MT5 terminals found', ru: 'Терминалы MT5 не найдены' }

let serve
let browser
let page
let errors

before(async () => {
  mkdirSync(shots, { recursive: true })
  serve = await startServe()
  browser = await launchBrowser()
  ;({ page, errors } = await openApp(browser, serve, { viewport: { width: 1024, height: 768 } }))
})

after(async () => {
  await browser?.close()
  await serve?.stop()
})

for (const lang of ['en', 'ru']) {
  test(`without a terminal the tester says so and "Run test" names what is missing (${lang})`, async () => {
    await setStored(page, { 'lrv.lang': lang })
    await page.getByTestId('topnav').locator('[data-section="tester"]').click()
    await page.getByTestId('launcher').waitFor()
    const select = page.getByTestId('terminal-select')
    await select.locator('[data-testid="no-terminals"]').waitFor({ state: 'attached' })
    assert.equal(await select.evaluate((s) => s.selectedOptions[0]?.textContent), NO_TERMINALS[lang])
    const run = page.getByTestId('run-test')
    assert.equal(await run.isDisabled(), true)
    assert.equal(await page.getByTestId('run-missing').textContent(), NO_TERMINALS[lang])
    assert.equal(await run.getAttribute('title'), NO_TERMINALS[lang])
    await page.getByTestId('symbols-refresh').click()
    await page.getByTestId('launcher-status').filter({ hasText: NO_TERMINALS[lang] }).waitFor()
    await page.screenshot({ path: join(shots, `first-start-${lang}-dark.png`) })
    await page.getByTestId('theme-toggle').click()
    await page.locator('html[data-theme="light"]').waitFor({ state: 'attached' })
    await page.screenshot({ path: join(shots, `first-start-${lang}-light.png`) })
    await page.getByTestId('theme-toggle').click()
    await page.locator('html[data-theme="dark"]').waitFor({ state: 'attached' })
    assert.deepEqual(errors, [])
  })
}
