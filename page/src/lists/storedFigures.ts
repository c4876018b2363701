// The list figures stored with each row; a text that is not a JSON record gives no entry.
import { parseJsonRecord } from '../db/jsonText'
import type { ListStats } from '../stats/records'

type Figured = { id: number; list_stats: string | null }

export function storedFigures(rows: readonly Figured[]): Map<number, ListStats> {
  const map = new Map<number, ListStats>()
  for (const r of rows) {
    const figures = parseJsonRecord(r.list_stats)
    if (figures) map.set(r.id, figures as unknown as ListStats)
  }
  return map
}

// A backtest's net profit as the list shows it when its report has none (a report whose profit
// line does not read): the report's own figure, else the one computed from its trades.
export function backtestProfit(row: { profit: number | null; list_stats: string | null }): number | null {
  if (typeof row.profit === 'number' && Number.isFinite(row.profit)) return row.profit
  const pl = parseJsonRecord(row.list_stats)?.pl
  return typeof pl === 'number' && Number.isFinite(pl) ? pl : null
}

// The net profit a list row shows: the figure computed from the trades once there is one, else the
// report's own (or the stored computed one).
export function shownProfit(
  row: { profit: number | null; list_stats: string | null },
  figures: ListStats | undefined,
): number | null {
  const pl = figures?.pl
  return typeof pl === 'number' && Number.isFinite(pl) ? pl : backtestProfit(row)
}
