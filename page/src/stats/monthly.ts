// Lays the month buckets out as one row per year, newest year first.
import { round2 } from './rounding'
import type { MonthBucket, MonthlyRow } from './records'

export function monthlyTable(byMonth: Map<string, MonthBucket>): MonthlyRow[] {
  const rows = new Map<number, MonthlyRow>()
  for (const [key, bucket] of byMonth) {
    const year = parseInt(key.slice(0, 4), 10)
    const month = parseInt(key.slice(5, 7), 10) - 1
    if (!Number.isInteger(year) || !(month >= 0 && month < 12)) continue
    let row = rows.get(year)
    if (!row) {
      row = { year, months: new Array<number | null>(12).fill(null), ytd: 0 }
      rows.set(year, row)
    }
    row.months[month] = round2((row.months[month] ?? 0) + bucket.pl)
    row.ytd = round2(row.ytd + bucket.pl)
  }
  return [...rows.values()].sort((a, b) => b.year - a.year)
}
