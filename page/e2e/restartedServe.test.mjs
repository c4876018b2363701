// Serve mode after a restart: what the user keeps reaches only the page with the run's token, never
// a page of another site that includes the page's scripts; and the tab left open from the last
// run, reloaded, says plainly where to open the page instead of failing on the library.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer as createHttpServer } from 'node:http'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { importReports, openApp, sectionButton } from './pageSteps.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'

const RESTARTED = 'The program was restarted: open the page from the address it printed.'
const EXPERT = 'Trend\\TrendRider.ex5'

let browser
const homes = []
// every run started, so that a failed check leaves none behind
const runs = []

async function start(home) {
  const run = await startServe({}, { home, port: 'kept' })
  const stop = run.stop
  let stopping = null
  run.stop = () => (stopping ??= stop())
  runs.push(run)
  return run
}

function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'lrv-restart-'))
  homes.push(home)
  return home
}

before(async () => {
  browser = await launchBrowser()
})

after(async () => {
  for (const run of runs) await run.stop()
  await browser?.close()
  for (const home of homes) rmSync(home, { recursive: true, force: true })
})

// Holds the loopback port so that no run can listen there.
function occupy(port) {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(port, '127.0.0.1', () => resolve(server))
  })
}

// A site of another origin whose page includes the program's init script, then lists the "lrv."
// entries of its own storage.
function foreignSite(programOrigin) {
  const page = `<!doctype html><html><head></head><body><script>
    window.loaded = new Promise((resolve) => {
      const s = document.createElement('script')
      s.src = ${JSON.stringify(`${programOrigin}/lrv-init.js`)}
      s.onload = () => resolve('loaded')
      s.onerror = () => resolve('failed')
      document.head.appendChild(s)
    })
  </script></body></html>`
  return new Promise((resolve) => {
    const server = createHttpServer((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' })
      res.end(page)
    })
    server.listen(0, '127.0.0.1', () => resolve(server))
  })
}

test('after a restart on another port the kept settings reach the tokened page only, not a site that includes the init script', async () => {
  const home = freshHome()
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } })
  let serve = await start(home)
  const first = serve.port
  let { page, errors } = await openApp(context, serve)
  await page.evaluate((expert) => localStorage.setItem('lrv.tester.expert', expert), EXPERT)
  await sectionButton(page, 'settings').click()
  await page.getByTestId('settings-tab-interface').click()
  await page.getByTestId('ui-language').selectOption('ru')
  await page.locator('html[lang="ru"]').waitFor({ state: 'attached' })
  assert.deepEqual(errors, [])
  await page.close()
  await serve.stop()

  const holder = await occupy(first)
  try {
    serve = await start(home)
    assert.notEqual(serve.port, first)
    const foreign = await foreignSite(serve.origin)
    try {
      const other = await context.newPage()
      await other.goto(`http://127.0.0.1:${foreign.address().port}/`)
      assert.equal(await other.evaluate(() => window.loaded), 'loaded', 'the init script is served to anyone')
      const seen = await other.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('lrv.')))
      assert.deepEqual(seen, [], 'the foreign site got nothing of the user')
      await other.close()
    } finally {
      foreign.close()
    }
    ;({ page, errors } = await openApp(context, serve))
    await page.locator('html[lang="ru"]').waitFor({ state: 'attached' })
    assert.equal(await page.evaluate(() => localStorage.getItem('lrv.tester.expert')), EXPERT)
    assert.deepEqual(errors, [])
    await page.close()
  } finally {
    holder.close()
    await context.close()
  }
})

test('the tab of the last run, reloaded after a restart on the same port, says where to open the page', async () => {
  const home = freshHome()
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } })
  try {
    let serve = await start(home)
    const { page, errors } = await openApp(context, serve)
    const port = serve.port
    await serve.stop()
    serve = await start(home)
    assert.equal(serve.port, port, 'the next run listens on the same port')

    await page.reload()
    const refused = page.getByTestId('start-refused')
    await refused.waitFor()
    assert.equal(await refused.textContent(), RESTARTED)
    assert.equal(await page.getByTestId('version').count(), 0)
    assert.doesNotMatch(await page.locator('body').innerText(), /Database error/)
    assert.deepEqual(errors, [])

    // The printed address, in the same tab, opens the page again.
    await page.goto(serve.address)
    await page.getByTestId('version').waitFor()
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
  }
})

// Every road from the tab left open across a restart on the kept port ends on the library or on the
// host's words: never on a database error, nor on a library that reads as empty.
const ROADS = [
  {
    road: 'reloaded',
    take: (page) => page.reload(),
    ends: 'words',
  },
  {
    road: 'the printed address pasted into it',
    // only the fragment differs: a page that loads again for the new run does so at once
    take: async (page, serve) => {
      const loaded = page.waitForEvent('load', { timeout: 5000 }).catch(() => null)
      await page.goto(serve.address)
      await loaded
    },
    ends: 'library',
  },
  {
    road: 'left as it was, then a backtest opened',
    take: (page) => page.getByTestId('report-name').getByText('Roads', { exact: true }).click(),
    ends: 'words',
  },
]

test('every road from the tab left open across a restart ends on the library or on the host words', async () => {
  const home = freshHome()
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } })
  try {
    let serve = await start(home)
    let { page, errors } = await openApp(context, serve)
    const reports = join(home, 'reports')
    mkdirSync(reports, { recursive: true })
    const report = join(reports, 'Roads.html')
    writeFileSync(report, syntheticReport(syntheticTrades(6), { expert: 'Roads' }))
    await importReports(page, [report])
    for (const { road, take, ends } of ROADS) {
      await sectionButton(page, 'backtests').click()
      await page.getByTestId('report-name').getByText('Roads', { exact: true }).waitFor()
      const port = serve.port
      await serve.stop()
      serve = await start(home)
      assert.equal(serve.port, port, `${road}: the next run listens on the same port`)

      await take(page, serve)
      const shows = async () => (await page.locator('body').innerText()).replace(/\s+/g, ' ').slice(0, 600)
      const reached = (what) => async () => assert.fail(`${road}: ${what} never showed; the page shows: ${await shows()}`)
      if (ends === 'words') {
        const words = page.getByTestId('start-refused')
        await words.waitFor({ timeout: 15000 }).catch(reached("the host's words"))
        assert.equal(await words.textContent(), RESTARTED, road)
      } else {
        await page.getByTestId('report-name').getByText('Roads', { exact: true }).click()
        await page.getByTestId('ov-net').waitFor({ timeout: 15000 }).catch(reached('the backtest'))
      }
      assert.doesNotMatch(await shows(), /Database error|not loaded|0 backtests|no backtests/, road)
      assert.deepEqual(errors, [], road)
      await page.close()
      ;({ page, errors } = await openApp(context, serve))
    }
  } finally {
    await context.close()
  }
})
