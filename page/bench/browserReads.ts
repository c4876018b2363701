// Runs inside the served page: the longest task and the longest frame gap of each way a large report
// or a stored backtest's deals are read, beside the same work in the form of one answer read and
// built in one task.
import { readTradesInSlices } from '../src/analysis/portfolioMembers'
import { dealsFromArrays } from '../src/db/dealRows'
import { reportDb } from '../src/db/reportDb'
import { open } from '../src/host/dialog'
import { invoke } from '../src/host/invoke'
import * as hostSql from '../src/host/sql'
import { importReports } from '../src/lists/reportImport'
import { parseMt5Report } from '../src/reports/mt5Report'
import { readReportPart, reportFileParts } from '../src/reports/reportFile'
import { checkWhole } from '../src/reports/wholeReport'
import { computeListStats } from '../src/stats/listStats'
import { pairDeals } from '../src/stats/pairing'
import { storeTesterReport } from '../src/tester/testerReport'

export interface Held {
  ms: number
  longestTask: number
  longestGap: number
}

// The work's time, its longest task (Chromium's long-task entries; 0 when none passed 50 ms) and
// the longest gap between two animation frames while it ran.
async function held(work: () => Promise<unknown>): Promise<Held> {
  let longestTask = 0
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longestTask = Math.max(longestTask, entry.duration)
  })
  observer.observe({ entryTypes: ['longtask'] })
  let longestGap = 0
  let last = performance.now()
  let running = true
  const frame = (now: number) => {
    longestGap = Math.max(longestGap, now - last)
    last = now
    if (running) requestAnimationFrame(frame)
  }
  requestAnimationFrame(frame)
  const start = performance.now()
  await work()
  const ms = performance.now() - start
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
  running = false
  observer.disconnect()
  return { ms, longestTask, longestGap }
}

const SELECT_ALL_DEALS =
  'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
  'balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq'

async function storedIds(): Promise<Set<number>> {
  return new Set((await reportDb.listReports()).map((r) => r.id))
}

// The host reads only a file the user picked: the bench picks its report through the dialog first.
export function pickReport(): Promise<unknown> {
  return open({ multiple: false })
}

export async function runReadsBench(path: string) {
  await reportDb.listReports()
  const before = await storedIds()
  const importRun = await held(() => importReports([path], { readParts: reportFileParts, insertReport: reportDb.insertReport }))
  const [id] = [...(await storedIds())].filter((i) => !before.has(i))
  const statuses: string[] = []
  const tester = await held(() =>
    storeTesterReport(path, {
      readPart: readReportPart,
      insertReport: reportDb.insertReport,
      terminalRunning: async () => false,
      retryPause: async () => true,
      model: () => 1,
      afterSaved: async () => {},
      setStatus: (text) => statuses.push(text),
    }),
  )
  const oneTask = await held(async () => {
    const text = await invoke<string>('read_report_file', { path })
    const parsed = checkWhole(text, parseMt5Report(text))
    computeListStats(pairDeals(parsed.deals), parsed.meta.deposit ?? 0)
  })
  const pages = await held(() => reportDb.getDeals(id!))
  const oneAnswer = await held(async () => {
    const db = await hostSql.load('sqlite:lrv.db')
    dealsFromArrays(await hostSql.selectArrays(db, SELECT_ALL_DEALS, [id!]))
  })
  const optimizer = await held(() => readTradesInSlices(reportDb.getDeals)(id!))
  const optimizerBefore = await held(async () => {
    const db = await hostSql.load('sqlite:lrv.db')
    pairDeals(dealsFromArrays(await hostSql.selectArrays(db, SELECT_ALL_DEALS, [id!])))
  })
  for (const stored of await storedIds()) if (!before.has(stored)) await reportDb.deleteReport(stored)
  return { importRun, tester, testerStatus: statuses.at(-1), oneTask, pages, oneAnswer, optimizer, optimizerBefore }
}
