// Times, in the real window (WebKitGTK under Xvfb), the start of the page on a library of 1,000
// backtests (their list figures stored): from the page's load to the backtest list's first rows
// drawn, beside when the page's scripts had run, once per renderer. The library is written by a
// first start of the window; each timed start then opens it afresh. Run by hand after a build:
// cd page && node bench/windowStart.bench.mjs (LRV_BENCH_ROWS to change the library's size,
// LRV_BENCH_RENDERERS: some of "default,cpu"). Prints figures; asserts nothing.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { runsText } from './pageTiming.mjs'
import { libraryStatements } from './startLibrary.mjs'
import { chosenRenderers, renderers, runWindow } from './windowRun.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const rows = Number(process.env.LRV_BENCH_ROWS ?? 1000)
const dealsPerRow = 400
const runs = 5

const work = mkdtempSync(join(tmpdir(), 'lrv-bench-window-start-'))
const home = join(work, 'home')
const appdata = join(home, 'appdata')
const runHome = join(home, 'run')
const outDir = join(home, 'Documents', 'bench')
mkdirSync(outDir, { recursive: true })
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ')

// One start of the window with the drive given `setup`; answers what the drive wrote.
async function start(name, setup, env) {
  const out = join(outDir, `${name}.json`)
  const text = JSON.stringify({ ...setup, out }).replaceAll('\\', '\\\\').replaceAll("'", "\\'")
  const drive = join(home, `${name}.js`)
  writeFileSync(drive, readFileSync(join(here, 'windowStartDrive.js'), 'utf8').replace('@SETUP@', text))
  return runWindow({ home, runHome, appdata, drive, out, env, timeoutMs: 300_000 })
}

try {
  await start('seed', { seed: true, seedStatements: libraryStatements(rows, dealsPerRow) }, {})
  for (const renderer of chosenRenderers()) {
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
} finally {
  rmSync(work, { recursive: true, force: true })
}
