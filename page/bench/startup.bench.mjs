// Times, in Chromium over serve mode, the start of the page on a library of 1,000 backtests (their
// list figures stored): from the page's load to the backtest list's first rows drawn, and to the
// sidebar's and the bottom panel's rows, beside the anchor of a static page of 30 table rows
// loaded in the same browser. Run by hand after a build: cd page && node bench/startup.bench.mjs
// (LRV_BENCH_ROWS to change the library's size). Prints figures; asserts nothing.
import { mkdtempSync, rmSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { freePort, openApp, sqlExecute } from '../e2e/pageSteps.mjs'
import { runsText } from './pageTiming.mjs'
import { libraryStatements } from './startLibrary.mjs'

const rows = Number(process.env.LRV_BENCH_ROWS ?? 1000)
const dealsPerRow = 400
const runs = 5

// Runs in the page before its scripts: notes when each watched element first shows, from the load.
function watchFirstRows() {
  const seen = {}
  const watched = {
    list: 'tr[data-report-id]',
    sidebar: '[data-testid="sidebar-entry"]',
    bottom: '[data-testid="bottom-row"]',
  }
  window.__firstRows = seen
  const look = () => {
    for (const [key, selector] of Object.entries(watched)) {
      if (seen[key] === undefined && document.querySelector(selector)) {
        // drawn: the frame after the rows went in
        seen[key] = -1
        requestAnimationFrame(() => (seen[key] = performance.now()))
      }
    }
  }
  new MutationObserver(look).observe(document, { childList: true, subtree: true })
  // the host calls of the start, each with its start and end
  const calls = []
  window.__startCalls = calls
  const fetchBefore = window.fetch
  window.fetch = async (input, init) => {
    const url = String(input)
    if (!url.includes('/ipc/')) return fetchBefore(input, init)
    let query = ''
    try {
      query = JSON.parse(init?.body ?? '{}').query ?? ''
    } catch {
      // not a statement
    }
    const name = decodeURIComponent(url.slice(url.indexOf('/ipc/') + 5))
    const call = { name: query ? `${name} ${query.slice(0, 70)}` : name, start: performance.now(), end: 0 }
    calls.push(call)
    try {
      return await fetchBefore(input, init)
    } finally {
      call.end = performance.now()
    }
  }
}

// What the start did before the list's first rows: the page's files as they loaded, the end of
// its scripts' run (the document's content loaded) and the host calls, each from the page's load.
async function startSteps(page) {
  return page.evaluate(() => {
    const first = window.__firstRows.list
    const [nav] = performance.getEntriesByType('navigation')
    const files = performance
      .getEntriesByType('resource')
      .filter((r) => !r.name.includes('/ipc/') && r.startTime < first)
      .map((r) => `${r.name.replace(location.origin, '')} ${r.startTime.toFixed(0)}–${r.responseEnd.toFixed(0)}`)
    const calls = window.__startCalls
      .filter((c) => c.start < first)
      .map((c) => `${c.name} ${c.start.toFixed(0)}–${c.end ? c.end.toFixed(0) : '…'}`)
    return { first, contentLoaded: nav.domContentLoadedEventEnd, files, calls }
  })
}

const staticPage =
  '<!doctype html><html><body><table>' +
  Array.from({ length: 30 }, (_, i) => `<tr data-row="${i}"><td>Backtest ${i}</td><td>$${i * 10}.00</td></tr>`).join('') +
  '</table><script>requestAnimationFrame(() => (window.__drawn = performance.now()))</script></body></html>'

const home = mkdtempSync(join(tmpdir(), 'lrv-bench-start-'))
const port = await freePort()
const browser = await launchBrowser()
try {
  // the library, written once through the SQL service
  let serve = await startServe({}, { home, port })
  const context = await browser.newContext()
  const { page: seedPage } = await openApp(context, serve)
  for (const [query, values] of libraryStatements(rows, dealsPerRow)) await sqlExecute(seedPage, query, values)
  await seedPage.evaluate(() => localStorage.setItem('lrv.section', 'backtests'))
  await seedPage.close()
  await serve.stop()

  console.log(`load average at start: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
  const times = { list: [], sidebar: [], bottom: [], anchor: [] }
  let lastSteps = null
  for (let i = 0; i < runs; i++) {
    serve = await startServe({}, { home, port })
    const page = await context.newPage()
    await page.addInitScript(watchFirstRows)
    await page.goto(serve.address)
    await page.waitForFunction(() => window.__firstRows.list > 0, null, { timeout: 120_000 })
    // the sidebar and the bottom panel, where shown, come beside it
    await page.waitForTimeout(1500)
    const seen = await page.evaluate(() => window.__firstRows)
    for (const key of ['list', 'sidebar', 'bottom']) if (seen[key] > 0) times[key].push(seen[key])
    lastSteps = await startSteps(page)
    await page.close()
    await serve.stop()

    const plain = await context.newPage()
    await plain.goto(`data:text/html,${encodeURIComponent(staticPage)}`)
    await plain.waitForFunction(() => window.__drawn > 0)
    times.anchor.push(await plain.evaluate(() => window.__drawn))
    await plain.close()
  }
  const ratio = (a, b) => {
    const median = (v) => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)]
    return (median(a) / median(b)).toFixed(1)
  }
  console.log(`start-up, ${rows} backtests: page load to the list's first rows ${runsText(times.list)} (goal under 1000 ms), ${ratio(times.list, times.anchor)}× the anchor`)
  if (times.sidebar.length) console.log(`start-up:   to the sidebar's first rows ${runsText(times.sidebar)}`)
  if (times.bottom.length) console.log(`start-up:   to the bottom panel's first rows ${runsText(times.bottom)}`)
  console.log(`start-up:   anchor: a static page of 30 table rows, load to drawn ${runsText(times.anchor)}`)
  console.log(`start-up, the last run's steps before its first rows at ${lastSteps.first.toFixed(0)} ms (the scripts ran by ${lastSteps.contentLoaded.toFixed(0)} ms):`)
  for (const file of lastSteps.files) console.log(`  file ${file}`)
  for (const call of lastSteps.calls) console.log(`  call ${call}`)
  console.log(`load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
} finally {
  await browser.close()
  rmSync(home, { recursive: true, force: true })
}
