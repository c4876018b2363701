// Times the portfolio dashboard of a large portfolio in Chromium over serve mode: opening it from
// the portfolio list (every member's deals read, paired, scaled, merged and measured, the overview
// shown). Run by hand after a build: cd page && node bench/portfolio.bench.mjs (LRV_BENCH_MEMBERS and
// LRV_BENCH_TRADES change the size; the import of the generated reports before the timings takes a
// while).
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'

const memberCount = Number(process.env.LRV_BENCH_MEMBERS ?? 50)
// 999 trades: a balance deal and 1,998 trade deals, about 2,000 deals a backtest
const tradeCount = Number(process.env.LRV_BENCH_TRADES ?? 999)
const rounds = 3

// In the page: runs `act`, then waits until `done()` holds after a DOM change and one frame is drawn.
async function timed(page, act, done) {
  return page.evaluate(
    async ([actText, doneText]) => {
      const act = new Function(actText)
      const done = new Function(doneText)
      const t0 = performance.now()
      await new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!done()) return
          observer.disconnect()
          requestAnimationFrame(() => setTimeout(resolve, 0))
        })
        observer.observe(document.body, { childList: true, subtree: true, characterData: true })
        act()
      })
      return performance.now() - t0
    },
    [act, done],
  )
}

// A portfolio of every stored backtest, multipliers 1, 2, 3 in turn, written through the SQL service.
async function storePortfolio(page) {
  return page.evaluate(async () => {
    const token = sessionStorage.getItem('lrv.serve.token')
    const call = async (name, args) => {
      const r = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token },
        body: JSON.stringify(args),
      })
      const reply = await r.json()
      if (!reply.ok) throw new Error(reply.error)
      return reply.value
    }
    const db = await call('plugin:sql|load', { db: 'sqlite:lrv.db' })
    const reports = await call('plugin:sql|select', { db, query: 'SELECT id FROM reports ORDER BY id', values: [] })
    await call('plugin:sql|batch', {
      db,
      statements: [
        { query: "INSERT INTO portfolios (id, name, description, created_at) VALUES (1, 'Bench', NULL, $1)", values: [Date.now()] },
        ...reports.map((r, i) => ({
          query: 'INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order) VALUES (1, $1, $2, $3)',
          values: [r.id, 1 + (i % 3), i],
        })),
      ],
    })
    return reports.length
  })
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

const serve = await startServe()
const browser = await launchBrowser()
try {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const paths = Array.from({ length: memberCount }, (_, i) => {
    const path = join(dir, `Member ${i + 1}.html`)
    writeFileSync(path, syntheticReport(syntheticTrades(tradeCount), { expert: `Member ${i + 1}` }))
    return path
  })

  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  page.on('pageerror', (e) => console.error(String(e)))
  await page.goto(serve.address)
  await page.getByTestId('version').waitFor()
  await page.locator('.topnav [data-section="backtests"]').click()
  const importStart = Date.now()
  await page.getByTestId('import-html').click()
  const dialog = page.locator('[data-lrv-dialog="open"]')
  await dialog.locator('[data-lrv-dialog-input]').fill(paths.join('\n'))
  await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
  await page.getByTestId('bts-status-line').filter({ hasText: `Imported: ${memberCount}` }).waitFor({ timeout: 1200000 })
  // the list's background fill of the backtests' figures ends before the timings start
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll('td[data-col="stab"]')]
      return cells.length === n && cells.every((c) => c.textContent.trim() !== '—')
    },
    memberCount,
    { timeout: 1200000, polling: 1000 },
  )
  const members = await storePortfolio(page)
  console.log(`import of ${members} generated reports: ${((Date.now() - importStart) / 1000).toFixed(1)} s (setup, not timed below)`)

  await page.locator('.topnav [data-section="portfolios"]').click()
  const fillStart = Date.now()
  await page.locator('[data-testid="pf-row"] td[data-col="pl"]').filter({ hasNotText: '—' }).waitFor({ timeout: 600000 })
  console.log(`the list's figures of the portfolio, computed in the background: ${Date.now() - fillStart} ms`)

  // As served, and with IPC answers asked uncompressed: the serve mode compresses large answers
  // for a browser that accepts it, which the window's bridge never does.
  for (const [label, headers] of [
    ['as served', {}],
    ['answers uncompressed (Accept-Encoding: identity)', { 'Accept-Encoding': 'identity' }],
  ]) {
    await page.setExtraHTTPHeaders(headers)
    const opens = []
    for (let i = 0; i < rounds; i++) {
      opens.push(
        await timed(
          page,
          'document.querySelector(\'[data-testid="pf-name"]\').click()',
          'return document.querySelector(\'[data-testid="ov-net"]\') !== null',
        ),
      )
      await page.getByTestId('dash-back').click()
      await page.getByTestId('pf-name').waitFor()
    }
    console.log(
      `-- ${label}: open the ${members}-member portfolio (click to overview drawn): median ${median(opens).toFixed(0)} ms ` +
        `(runs: ${opens.map((v) => v.toFixed(0)).join(', ')})`,
    )
  }
  console.log('goal: under 3000 ms')
} finally {
  await browser.close()
  await serve.stop()
}
