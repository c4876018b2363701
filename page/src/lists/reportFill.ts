// The list figures of backtests that have none, computed a few backtests at a time and stored as it
// goes.
import type { ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { workSlices } from '../kit/workSlices'
import type { Deal, ListStats } from '../stats/records'
import { listStatsInSlices } from '../stats/listStatsInSlices'

export type ReportFillDb = Pick<ReportDb, 'getDealsOfReports' | 'setReportsListStats'>

// The figures a list shows, by backtest id: `set` adds one in place, `shown` (when given) tells
// the list once a batch is set, so a list of n rows is drawn once per batch, never copied per row.
export interface FigureStore {
  has: (id: number) => boolean
  set: (id: number, figures: ListStats) => void
  shown?: () => void
}

// Figures computed within this long of the last ones shown wait and are shown with the next,
// all in one go, so a long list is drawn once per batch rather than once per backtest.
export const FIGURE_BATCH_MS = 250

// Backtests read in one call and stored in one: as many as hold FILL_GROUP_DEALS deals all told,
// FILL_GROUP at most. A backtest of more deals is read alone, in its pages. A group's answer is
// decoded in one piece by the window, so it is kept well under a page.
export const FILL_GROUP = 50
export const FILL_GROUP_DEALS = 2_000

// Group reads under way at once: the host answers selects beside one another, and a read takes it
// longer than the page takes to measure the group, so the fill waits on the host least with the
// next two groups' deals on their way while one group is measured.
export const READS_AHEAD = 2

// The backtests' deals by id, in one read; where that fails, each backtest's alone, so that one
// that cannot be read leaves the others be. A backtest whose deals cannot be read has no entry.
async function readGroup(db: ReportFillDb, ids: number[]): Promise<Map<number, Deal[]>> {
  try {
    return await db.getDealsOfReports(ids)
  } catch {
    const byReport = new Map<number, Deal[]>()
    if (ids.length === 1) return byReport
    for (const id of ids) {
      const deals = await db.getDealsOfReports([id]).catch(() => null)
      if (deals) byReport.set(id, deals.get(id) ?? [])
    }
    return byReport
  }
}

// A backtest whose deals cannot be read, or whose figures cannot be stored, is tried again at a
// later fill. The next groups' deals are read while one group is measured, and one store is under
// way at a time beside them. Once `current` is false no further read begins and nothing more is
// shown. The first figures are shown at once, later ones in batches; each backtest is measured in
// slices.
export async function fillReportListStats(
  reports: readonly ReportListRow[],
  stats: FigureStore,
  db: ReportFillDb,
  current: () => boolean = () => true,
  clock: () => number = () => performance.now(),
): Promise<void> {
  const waiting = new Map<number, ListStats>()
  let shownAt = -Infinity
  const show = () => {
    for (const [id, figures] of waiting) stats.set(id, figures)
    if (waiting.size > 0) stats.shown?.()
    waiting.clear()
    shownAt = clock()
  }
  const list = [...reports]
  let at = 0
  const begun = new Set<number>()
  // the next backtests without figures that one read takes, with that read begun; none once the
  // walk is over
  const readNext = () => {
    const group: ReportListRow[] = []
    let deals = 0
    for (; at < list.length && group.length < FILL_GROUP; at++) {
      const r = list[at]!
      if (stats.has(r.id) || begun.has(r.id)) continue
      if (group.length > 0 && deals + r.deals > FILL_GROUP_DEALS) break
      begun.add(r.id)
      group.push(r)
      deals += r.deals
    }
    if (group.length === 0 || !current()) {
      at = list.length
      return null
    }
    return { group, deals: readGroup(db, group.map((r) => r.id)) }
  }
  // the groups whose reads are under way, in the walk's order
  const ahead: NonNullable<ReturnType<typeof readNext>>[] = []
  const readAhead = () => {
    while (ahead.length < READS_AHEAD) {
      const next = readNext()
      if (!next) return
      ahead.push(next)
    }
  }
  // the store of the last group's figures, under way while the next groups are read and measured
  let storing: Promise<unknown> = Promise.resolve()
  readAhead()
  while (ahead.length > 0) {
    const { group, deals: reading } = ahead.shift()!
    const byReport = await reading
    readAhead()
    const measured: { id: number; listStats: string }[] = []
    for (const r of group) {
      const deals = byReport.get(r.id)
      if (!deals) continue
      try {
        const figures = await listStatsInSlices(deals, r.deposit ?? 0, workSlices())
        waiting.set(r.id, figures)
        if (clock() - shownAt >= FIGURE_BATCH_MS) show()
        measured.push({ id: r.id, listStats: JSON.stringify(figures) })
      } catch {
        // left for a later fill
      }
    }
    await storing
    storing = db.setReportsListStats(measured).catch(() => undefined)
  }
  await storing
  if (current()) show()
}
