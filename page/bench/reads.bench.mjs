// Times, in Chromium over serve mode, how long the page is held by each way a large report or a
// stored backtest's deals are read: a finished tester run's report stored beside the import of the
// same file (its anchor), and beside the whole text read in one answer and parsed, checked and
// paired in one task; a backtest's deals read in pages, and paired for the optimizer in slices,
// beside one answer of every deal built in one task. Prints the longest task (Chromium's long-task
// entries, 0 when none passed 50 ms) and the longest frame gap of each, with the load.
// Run by hand after a build: cd page && node bench/reads.bench.mjs (LRV_BENCH_DEALS to change the size).
import { mkdtempSync, rmSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { openApp } from '../e2e/pageSteps.mjs'
import { servedReport } from './pageTiming.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 160000)
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ')
const held = (h) => `longest task ${h.longestTask.toFixed(0)} ms, longest frame gap ${h.longestGap.toFixed(0)} ms, all ${h.ms.toFixed(0)} ms`

const work = mkdtempSync(join(tmpdir(), 'lrv-bench-reads-'))
try {
  await build({
    configFile: false,
    logLevel: 'warn',
    // the page's modules use Vue, which reads the mode from here
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: work,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(here, 'browserReads.ts'), formats: ['iife'], name: 'lrvBench', fileName: () => 'bench.js' },
    },
  })
  const serve = await startServe()
  const browser = await launchBrowser()
  try {
    const path = servedReport(serve, dealCount)
    // The page's policy admits only its own scripts; the bench adds one of its own.
    const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1280, height: 900 } })
    const { page } = await openApp(context, serve)
    page.on('pageerror', (e) => console.error(String(e)))
    await page.addScriptTag({ path: join(work, 'bench.js') })
    const picked = page.evaluate(() => globalThis.lrvBench.pickReport())
    const dialog = page.locator('[data-lrv-dialog="open"]')
    await dialog.locator('[data-lrv-dialog-input]').fill(path)
    await dialog.locator('[data-lrv-dialog-answer="ok"]').click()
    await picked
    console.log(`load average at start: ${load()}`)
    const r = await page.evaluate((p) => globalThis.lrvBench.runReadsBench(p), path)
    console.log(`Chromium, report of ${dealCount} deals: tester run's report stored: ${held(r.tester)} (goal: the import's figures)`)
    console.log(`  anchor: the same report through the import: ${held(r.importRun)}`)
    console.log(`  before: the whole text in one answer, parsed, checked and paired in one task: ${held(r.oneTask)}`)
    console.log(`  the tester's status: ${r.testerStatus}`)
    console.log(`Chromium, backtest of ${dealCount} deals: deals read in pages: ${held(r.pages)}`)
    console.log(`  before: every deal in one answer, built in one task: ${held(r.oneAnswer)}`)
    console.log(`  optimizer's trades, read in pages and paired in slices: ${held(r.optimizer)}`)
    console.log(`  before: one answer, paired in one task: ${held(r.optimizerBefore)}`)
    console.log(`load average at the end: ${load()}`)
  } finally {
    await browser.close()
    await serve.stop()
  }
} finally {
  rmSync(work, { recursive: true, force: true })
}
