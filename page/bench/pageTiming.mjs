// Timing in the page for the benchmarks that drive Chromium over serve mode, and how they print it.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { syntheticReport, syntheticTrades } from '../e2e/syntheticReport.mjs'

// In the page: runs `act`, then waits until `done()` holds after a DOM change and one frame is drawn.
export async function timed(page, act, done) {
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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

// "median 812 ms (runs: 790, 812, 845)"
export function runsText(values) {
  return `median ${median(values).toFixed(0)} ms (runs: ${values.map((v) => v.toFixed(0)).join(', ')})`
}

// In the page: runs `act` and waits until `done()` holds; answers the time it took and the longest
// gap between two animation frames meanwhile.
export async function framedWait(page, act, done) {
  return page.evaluate(
    async ([actText, doneText]) => {
      const act = new Function(actText)
      const done = new Function(doneText)
      const t0 = performance.now()
      let longest = 0
      let last = t0
      await new Promise((resolve) => {
        const frame = (now) => {
          longest = Math.max(longest, now - last)
          last = now
          if (done()) resolve()
          else requestAnimationFrame(frame)
        }
        requestAnimationFrame(frame)
        act()
      })
      return { ms: performance.now() - t0, gap: longest }
    },
    [act, done],
  )
}

// A generated report of about `dealCount` deals, written into the reports folder of the serve
// run's home, where its stand-in dialog may pick it; answers its path.
export function servedReport(serve, dealCount) {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Bench.html')
  writeFileSync(path, syntheticReport(syntheticTrades(Math.floor((dealCount - 1) / 2))))
  return path
}
