// The list figures of backtests that have none, computed one backtest at a time and stored as it goes.
import type { ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { computeListStats } from '../stats/listStats'
import { pairDeals } from '../stats/pairing'
import type { ListStats } from '../stats/records'

export type ReportFillDb = Pick<ReportDb, 'getDeals' | 'setReportListStats'>

// The figures a list shows, by backtest id.
export interface FigureStore {
  has: (id: number) => boolean
  set: (id: number, figures: ListStats) => void
}

// A backtest whose deals cannot be read, or whose figures cannot be stored, is tried again at a
// later fill. Once `current` is false the walk goes no further.
export async function fillReportListStats(
  reports: readonly ReportListRow[],
  stats: FigureStore,
  db: ReportFillDb,
  current: () => boolean = () => true,
): Promise<void> {
  for (const r of [...reports]) {
    if (!current()) return
    if (stats.has(r.id)) continue
    try {
      const figures = computeListStats(pairDeals(await db.getDeals(r.id)), r.deposit ?? 0)
      stats.set(r.id, figures)
      await db.setReportListStats(r.id, JSON.stringify(figures))
    } catch {
      // left for a later fill
    }
  }
}
