// The list figures of backtests that have none, computed one backtest at a time and stored as it goes.
import type { ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { workSlices } from '../kit/workSlices'
import type { ListStats } from '../stats/records'
import { listStatsInSlices } from '../stats/listStatsInSlices'

export type ReportFillDb = Pick<ReportDb, 'getDeals' | 'setReportListStats'>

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

// A backtest whose deals cannot be read, or whose figures cannot be stored, is tried again at a
// later fill. The next backtest's deals are read while one is measured, and one store is under way
// at a time beside them. Once `current` is false no further read begins and nothing more is shown.
// The first figures are shown at once, later ones in batches; each backtest is measured in slices.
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
  // the next backtest without figures, with the read of its deals begun (null when they cannot be
  // read); none once the walk is over
  const readNext = () => {
    while (at < list.length) {
      const r = list[at++]!
      if (stats.has(r.id) || begun.has(r.id)) continue
      if (!current()) break
      begun.add(r.id)
      return { r, deals: db.getDeals(r.id).catch(() => null) }
    }
    at = list.length
    return null
  }
  // the store of the last figures, under way while the next backtest is read and measured
  let storing: Promise<unknown> = Promise.resolve()
  let next = readNext()
  while (next) {
    const { r } = next
    const deals = await next.deals
    next = readNext()
    if (deals === null) continue
    try {
      const figures = await listStatsInSlices(deals, r.deposit ?? 0, workSlices())
      waiting.set(r.id, figures)
      if (clock() - shownAt >= FIGURE_BATCH_MS) show()
      await storing
      storing = db.setReportListStats(r.id, JSON.stringify(figures)).catch(() => undefined)
    } catch {
      // left for a later fill
    }
  }
  await storing
  if (current()) show()
}
