// Serve mode started as a user starts it (no --port) listens where its last run listened, so the
// page keeps its origin and its local storage; where that port is taken, it listens on another,
// keeps that one, and the page's settings still come back on the new origin.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { openApp, sectionButton } from './pageSteps.mjs'

let home
let browser
// every run started, so that a failed check leaves none behind
const runs = []

async function start() {
  const run = await startServe({}, { home, port: 'kept' })
  // stopped once, by the test or at the end
  const stop = run.stop
  let stopping = null
  run.stop = () => (stopping ??= stop())
  runs.push(run)
  return run
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'lrv-kept-'))
  browser = await launchBrowser()
})

after(async () => {
  for (const run of runs) await run.stop()
  await browser?.close()
  rmSync(home, { recursive: true, force: true })
})

const keptPort = () => Number(readFileSync(join(home, 'config', 'com.lorvane.studio', 'serve-port'), 'utf8'))

// Holds the loopback port so that no run can listen there.
function occupy(port) {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(port, '127.0.0.1', () => resolve(server))
  })
}

test('a run without --port listens on the port of the last run and, where that is taken, the settings come back', async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } })
  let serve = await start()
  const first = serve.port
  assert.equal(keptPort(), first, 'the port is kept in the configuration folder')
  let { page, errors } = await openApp(context, serve)
  await sectionButton(page, 'settings').click()
  await page.getByTestId('settings-tab-interface').click()
  await page.getByTestId('ui-language').selectOption('ru')
  await page.getByTestId('ui-theme-light').click()
  await page.locator('html[data-theme="light"]').waitFor({ state: 'attached' })
  assert.deepEqual(errors, [])
  await page.close()
  await serve.stop()

  serve = await start()
  assert.equal(serve.port, first, 'the next run listens on the same port')
  await serve.stop()

  const holder = await occupy(first)
  try {
    serve = await start()
    assert.notEqual(serve.port, first)
    assert.equal(keptPort(), serve.port, 'the new port is kept')
    ;({ page, errors } = await openApp(context, serve))
    await page.locator('html[data-theme="light"]').waitFor({ state: 'attached' })
    assert.equal(await page.locator('html').getAttribute('lang'), 'ru', 'the language came back on the new origin')
    assert.equal(await page.evaluate(() => localStorage.getItem('lrv.lang')), 'ru')
    await sectionButton(page, 'settings').click()
    await page.getByTestId('settings-tab-interface').click()
    assert.equal(await page.getByTestId('ui-language').inputValue(), 'ru')
    assert.deepEqual(errors, [])
    const moved = serve.port
    await serve.stop()
    serve = await start()
    assert.equal(serve.port, moved, 'the run after listens on the kept new port')
    await serve.stop()
  } finally {
    holder.close()
    await context.close()
  }
})

test('--port 0 listens on any free port and keeps none', async () => {
  const own = mkdtempSync(join(tmpdir(), 'lrv-kept-'))
  try {
    const serve = await startServe({}, { home: own, port: 0 })
    assert.ok(serve.port > 0)
    await serve.stop()
    assert.throws(() => readFileSync(join(own, 'config', 'com.lorvane.studio', 'serve-port')))
  } finally {
    rmSync(own, { recursive: true, force: true })
  }
})
