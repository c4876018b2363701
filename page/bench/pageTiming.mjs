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

// "median 812 ms, first 845, worst 845 (runs: 845, 790, 812)": the first run, often the one a user
// meets, and the worst beside the median
export function runsText(values) {
  const first = values[0] ?? 0
  const worst = Math.max(...values)
  return `median ${median(values).toFixed(0)} ms, first ${first.toFixed(0)}, worst ${worst.toFixed(0)} (runs: ${values.map((v) => v.toFixed(0)).join(', ')})`
}

const sessions = new WeakMap()

// The page thread's time so far in ms, as Chromium counts it in thread ticks: the tasks it ran,
// garbage collections among them, and not the time a task waited for a core.
export async function pageThreadMs(page) {
  let session = sessions.get(page)
  if (!session) {
    session = await page.context().newCDPSession(page)
    await session.send('Performance.enable', { timeDomain: 'threadTicks' })
    sessions.set(page, session)
  }
  const { metrics } = await session.send('Performance.getMetrics')
  return (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0) * 1000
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

// In the page: the longest gap between two animation frames from now until `stopStall()`, and
// beside it the long tasks (over 50 ms) the browser reports in that time.
export async function startStall(page) {
  await page.evaluate(() => {
    const w = window
    const s = (w.__stall = { longest: 0, last: performance.now(), on: true, tasks: 0, longestTask: 0, taskMs: 0, observer: null })
    const frame = (now) => {
      s.longest = Math.max(s.longest, now - s.last)
      s.last = now
      if (s.on) requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
    if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
      s.observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          s.tasks += 1
          s.taskMs += e.duration
          s.longestTask = Math.max(s.longestTask, e.duration)
        }
      })
      s.observer.observe({ type: 'longtask' })
    }
  })
}

// { gap, tasks: { count, longest, total } or null where the browser reports none }
export async function stopStall(page) {
  return page.evaluate(() => {
    const s = window.__stall
    s.on = false
    // a gap still open when the timing stops counts too
    s.longest = Math.max(s.longest, performance.now() - s.last)
    if (!s.observer) return { gap: s.longest, tasks: null }
    for (const e of s.observer.takeRecords()) {
      s.tasks += 1
      s.taskMs += e.duration
      s.longestTask = Math.max(s.longestTask, e.duration)
    }
    s.observer.disconnect()
    return { gap: s.longest, tasks: { count: s.tasks, longest: s.longestTask, total: s.taskMs } }
  })
}

export const tasksText = (t) => (t === null ? 'long tasks not reported' : `${t.count} long tasks, longest ${t.longest.toFixed(0)} ms, ${t.total.toFixed(0)} ms in all`)
export const stallText = (s) => `longest frame gap ${s.gap.toFixed(0)} ms (${tasksText(s.tasks)})`

// A generated report of about `dealCount` deals, written into the reports folder of the serve
// run's home, where its stand-in dialog may pick it; answers its path.
export function servedReport(serve, dealCount) {
  const dir = join(serve.home, 'reports')
  mkdirSync(dir, { recursive: true })
  const path = join(dir, 'Bench.html')
  writeFileSync(path, syntheticReport(syntheticTrades(Math.floor((dealCount - 1) / 2))))
  return path
}
