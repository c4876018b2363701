// Times, in the real window (WebKitGTK under Xvfb), the start of the page on a library of 1,000
// backtests (their list figures stored): from the page's load to the backtest list's first rows
// drawn, beside when the page's scripts had run, once per renderer. The library is written by a
// first start of the window; each timed start then opens it afresh. Then the list's figure fill on
// a library of 2,000 backtests of 401 deals without figures: the list opened from another section
// until every backtest's figures are stored and shown, per backtest, against reading one
// backtest's deals with the fill's select as arrays and summing them, in three rounds of one start
// per renderer. Run by hand after a build: cd page && node bench/windowStart.bench.mjs
// (LRV_BENCH_ROWS and LRV_BENCH_FILL_ROWS to change the libraries' sizes, LRV_BENCH_RENDERERS: some
// of "default,cpu", LRV_BENCH_PARTS: some of "start,fill"). Prints figures; asserts nothing.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { runsText } from './pageTiming.mjs'
import { fillLibraryStatements } from './fillLibrary.mjs'
import { libraryStatements } from './startLibrary.mjs'
import { chosenRenderers, renderers, runWindow } from './windowRun.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const rows = Number(process.env.LRV_BENCH_ROWS ?? 1000)
const dealsPerRow = 400
const runs = 5
const fillRows = Number(process.env.LRV_BENCH_FILL_ROWS ?? 2000)
const fillRounds = 3
const parts = new Set((process.env.LRV_BENCH_PARTS ?? 'start,fill').split(','))
// the select of a backtest's deals read alone (the database layer's first page)
const dealsQuery =
  'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
  'balance, comment, seq, id FROM deals WHERE report_id = $1 ORDER BY time_ms, seq, id LIMIT $2'

const work = mkdtempSync(join(tmpdir(), 'lrv-bench-window-start-'))
const home = join(work, 'home')
const appdata = join(home, 'appdata')
const runHome = join(home, 'run')
const fillHome = join(home, 'fill')
const outDir = join(home, 'Documents', 'bench')
mkdirSync(outDir, { recursive: true })
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ')

// One start of the window on `runAt` with the drive given `setup`; answers what the drive wrote.
async function start(name, setup, env, runAt = runHome) {
  const out = join(outDir, `${name}.json`)
  const text = JSON.stringify({ ...setup, out }).replaceAll('\\', '\\\\').replaceAll("'", "\\'")
  const drive = join(home, `${name}.js`)
  writeFileSync(drive, readFileSync(join(here, 'windowStartDrive.js'), 'utf8').replace('@SETUP@', text))
  return runWindow({ home, runHome: runAt, appdata, drive, out, env, timeoutMs: 900_000 })
}

try {
  if (parts.has('start')) await start('seed', { seed: true, section: 'backtests', seedStatements: libraryStatements(rows, dealsPerRow) }, {})
  for (const renderer of parts.has('start') ? chosenRenderers() : []) {
    console.log(`load average at start (${renderer}): ${load()}`)
    const firsts = []
    const scripts = []
    for (let i = 0; i < runs; i++) {
      const result = await start(`${renderer}-${i}`, { seed: false }, renderers[renderer].env)
      if (result.late) console.log(`  run ${i + 1}: the rows were in before the drive ran; their time is the frame after it`)
      firsts.push(result.first)
      scripts.push(result.contentLoaded)
    }
    const on = `window, ${renderers[renderer].label}`
    console.log(`${on}: start-up, ${rows} backtests: page load to the list's first rows ${runsText(firsts)} (goal under 500 ms quiet)`)
    console.log(`${on}:   the page's scripts had run by ${runsText(scripts)}`)
    console.log(`load average at the end (${renderer}): ${load()}`)
  }
  if (parts.has('fill')) await start('fill-seed', { seed: true, section: 'portfolios', seedStatements: fillLibraryStatements(fillRows, 200) }, {}, fillHome)
  for (const renderer of parts.has('fill') ? chosenRenderers() : []) {
    console.log(`load average at start (${renderer}, fill): ${load()}`)
    const result = await start(`fill-${renderer}`, { fill: true, rounds: fillRounds, dealsQuery }, renderers[renderer].env, fillHome)
    const on = `window, ${renderers[renderer].label}`
    const perFill = result.rounds.map((r) => r.ms / fillRows)
    console.log(`${on}: figure fill of ${fillRows} backtests, per backtest: ${perFill.map((v) => v.toFixed(1)).join(', ')} ms in rounds 1-${fillRounds}; anchor: one backtest's deals read with the fill's select as arrays and summed ${result.anchor.toFixed(1)} ms; ratios ${perFill.map((v) => (v / result.anchor).toFixed(2)).join(', ')} (goal within 2)`)
    console.log(`${on}:   longest frame gap during each fill: ${result.rounds.map((r) => r.gap.toFixed(0)).join(', ')} ms`)
    console.log(`load average at the end (${renderer}, fill): ${load()}`)
  }
} finally {
  rmSync(work, { recursive: true, force: true })
}
