// Trade analysis figures: calendar and duration buckets, sums and counts per bucket, the year table.
import { isoWeekday, utcHour } from '../stats/calendar'
import { round2 } from '../stats/rounding'
import type { Trade } from '../stats/records'
import { tradePl, type PlMap } from './tradeRows'

export type TimeBasis = 'open' | 'close'
export type BucketKind = 'hour' | 'weekday' | 'month' | 'year' | 'duration'

export const MONTH_NAMES = Object.freeze(['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'])
export const DURATION_LABELS = Object.freeze(['<1h', '1–4h', '4–12h', '12–24h', '1–3d', '>3d'])
const HOUR_MS = 3_600_000

// Monday 0 .. Sunday 6.
export function utcWeekday(ms: number): number {
  return isoWeekday(ms) - 1
}

export function basisTime(t: Trade, basis: TimeBasis): number {
  return basis === 'open' ? t.openTimeMs : t.closeTimeMs
}

export function durationBucket(t: Pick<Trade, 'openTimeMs' | 'closeTimeMs'>): number {
  const h = (t.closeTimeMs - t.openTimeMs) / HOUR_MS
  if (h < 1) return 0
  if (h < 4) return 1
  if (h < 12) return 2
  if (h < 24) return 3
  if (h < 72) return 4
  return 5
}

export function yearsOf(trades: readonly Trade[], basis: TimeBasis): number[] {
  return [...new Set(trades.map((t) => new Date(basisTime(t, basis)).getUTCFullYear()))].sort((a, b) => a - b)
}

export interface Buckets {
  labels: string[]
  index: (t: Trade) => number
}

// dayNames: Monday first.
export function bucketsOf(
  kind: BucketKind,
  trades: readonly Trade[],
  basis: TimeBasis,
  dayNames: readonly string[],
): Buckets {
  switch (kind) {
    case 'hour':
      return {
        labels: Array.from({ length: 24 }, (_, i) => String(i)),
        index: (t) => utcHour(basisTime(t, basis)),
      }
    case 'weekday':
      return { labels: [...dayNames], index: (t) => utcWeekday(basisTime(t, basis)) }
    case 'month':
      return { labels: [...MONTH_NAMES], index: (t) => new Date(basisTime(t, basis)).getUTCMonth() }
    case 'year': {
      const years = yearsOf(trades, basis)
      return {
        labels: years.map(String),
        index: (t) => years.indexOf(new Date(basisTime(t, basis)).getUTCFullYear()),
      }
    }
    case 'duration':
      return { labels: [...DURATION_LABELS], index: durationBucket }
  }
}

export function sumByBucket(trades: readonly Trade[], b: Buckets, plMap: PlMap): number[] {
  const sums = b.labels.map(() => 0)
  for (const t of trades) sums[b.index(t)] += tradePl(t, plMap)
  return sums.map(round2)
}

export function countWinsLosses(trades: readonly Trade[], b: Buckets, plMap: PlMap): { wins: number[]; losses: number[] } {
  const wins = b.labels.map(() => 0)
  const losses = b.labels.map(() => 0)
  for (const t of trades) {
    if (tradePl(t, plMap) >= 0) wins[b.index(t)]++
    else losses[b.index(t)]++
  }
  return { wins, losses }
}

export function sumWinsLosses(trades: readonly Trade[], b: Buckets, plMap: PlMap): { wins: number[]; losses: number[] } {
  const wins = b.labels.map(() => 0)
  const losses = b.labels.map(() => 0)
  for (const t of trades) {
    const pl = tradePl(t, plMap)
    if (pl >= 0) wins[b.index(t)] += pl
    else losses[b.index(t)] -= pl
  }
  return { wins: wins.map(round2), losses: losses.map(round2) }
}

export function countByBucket(trades: readonly Trade[], b: Buckets): number[] {
  const counts = b.labels.map(() => 0)
  for (const t of trades) counts[b.index(t)]++
  return counts
}

export interface PeriodRow {
  label: string
  net: number
  pf: number
  trades: number
  winPct: number
}

export function periodRow(label: string, trades: readonly Trade[], plMap: PlMap): PeriodRow {
  let w = 0
  let l = 0
  let wins = 0
  for (const t of trades) {
    const pl = tradePl(t, plMap)
    if (pl >= 0) {
      w += pl
      wins++
    } else l += pl
  }
  const n = trades.length
  const pf = l === 0 ? (w > 0 ? 999 : 0) : round2(Math.abs(w / l))
  return { label, net: round2(w + l), pf, trades: n, winPct: n === 0 ? 0 : round2((wins / n) * 100) }
}

// The whole set first, then one row per year, newest first; the trades are sorted into their
// years in one pass, in their order.
export function periodRows(trades: readonly Trade[], plMap: PlMap, basis: TimeBasis, allLabel: string): PeriodRow[] {
  const byYear = new Map<number, Trade[]>()
  for (const t of trades) {
    const year = new Date(basisTime(t, basis)).getUTCFullYear()
    const inYear = byYear.get(year)
    if (inYear) inYear.push(t)
    else byYear.set(year, [t])
  }
  const years = [...byYear.keys()].sort((a, b) => b - a)
  return [periodRow(allLabel, trades, plMap), ...years.map((year) => periodRow(String(year), byYear.get(year)!, plMap))]
}
