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
