// Correlation of series (symbols, opening comments or portfolio members) over day or hour buckets.
import type { Trade } from '../stats/records'
import type { TimeBasis } from './tradeBuckets'
import { tradePl, type PlMap } from './tradeRows'

export type CorrDimension = 'backtest' | 'comment' | 'symbol'
export type CorrMetric = 'pl' | 'sign' | 'count' | 'jaccard'
export type CorrPeriod = 'day' | 'hour'
export type CorrTrade = Trade & { member?: string; reportId?: number }

// A series as it is told apart (key) and as it is shown (label). A portfolio member's series is its
// backtest under its name: two backtests named alike are two series, two items of one backtest
// under one name (weighted apart) are one.
export interface CorrSeries {
  key: string
  label: string
}

export interface CorrChoice {
  dimension: CorrDimension
  metric: CorrMetric
  period: CorrPeriod
  basis: TimeBasis
}

export interface CorrelationResult {
  keys: string[]
  // the name each series is shown by, in the order of keys
  labels: string[]
  matrix: (number | null)[][]
  periods: number
  // Series of the dimension before the cut to MAX_SERIES.
  total: number
}

export const MAX_SERIES = 50

function seriesLabel(t: CorrTrade, dimension: CorrDimension): string {
  if (dimension === 'symbol') return t.symbol
  if (dimension === 'comment') return t.commentOpen ?? ''
  return t.member ?? ''
}

export function correlationSeriesKey(t: CorrTrade, dimension: CorrDimension): string {
  const label = seriesLabel(t, dimension)
  if (dimension !== 'backtest' || label === '') return label
  return JSON.stringify([t.reportId ?? null, label])
}

export function correlationBucketKey(t: Trade, period: CorrPeriod, basis: TimeBasis): string {
  const iso = new Date(basis === 'close' ? t.closeTimeMs : t.openTimeMs).toISOString()
  return period === 'day' ? iso.slice(0, 10) : `${iso.slice(0, 10)} ${iso.slice(11, 13)}`
}

function byCode(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0
}

// The series of the dimension by name, alike names by backtest; a member or comment that is empty
// makes none.
export function correlationSeries(trades: readonly CorrTrade[], dimension: CorrDimension): CorrSeries[] {
  const found = new Map<string, { label: string; backtest: number }>()
  for (const t of trades) {
    const key = correlationSeriesKey(t, dimension)
    if (found.has(key) || (dimension !== 'symbol' && key === '')) continue
    found.set(key, { label: seriesLabel(t, dimension), backtest: t.reportId ?? -1 })
  }
  return [...found]
    .sort(([, a], [, b]) => byCode(a.label, b.label) || a.backtest - b.backtest)
    .map(([key, { label }]) => ({ key, label }))
}

export function availableDimensions(trades: readonly CorrTrade[]): CorrDimension[] {
  return (['backtest', 'comment', 'symbol'] as const).filter((d) => correlationSeries(trades, d).length >= 2)
}

export function correctDimension(choice: CorrDimension, available: readonly CorrDimension[]): CorrDimension {
  const has = (d: CorrDimension) => available.includes(d)
  let d = choice
  if (d === 'backtest' && !has('backtest')) d = has('symbol') ? 'symbol' : 'comment'
  if (d === 'symbol' && !has('symbol')) d = has('backtest') ? 'backtest' : 'comment'
  if (d === 'comment' && !has('comment')) d = has('backtest') ? 'backtest' : 'symbol'
  return d
}

export function bucketPearson(x: ArrayLike<number>, y: ArrayLike<number>): number | null {
  const n = x.length
  if (n < 2) return null
  let mx = 0
  let my = 0
  for (let i = 0; i < n; i++) {
    mx += x[i]!
    my += y[i]!
  }
  mx /= n
  my /= n
  let sxy = 0
  let sxx = 0
  let syy = 0
  for (let i = 0; i < n; i++) {
    const dx = x[i]! - mx
    const dy = y[i]! - my
    sxy += dx * dy
    sxx += dx * dx
    syy += dy * dy
  }
  const den = Math.sqrt(sxx * syy)
  return den === 0 ? null : sxy / den
}

// The series with the most trades, at most MAX_SERIES of them, in series order.
function chosenSeries(trades: readonly CorrTrade[], dimension: CorrDimension): { series: CorrSeries[]; total: number } {
  const all = correlationSeries(trades, dimension)
  if (all.length <= MAX_SERIES) return { series: all, total: all.length }
  const counts = new Map<string, number>()
  for (const t of trades) {
    const k = correlationSeriesKey(t, dimension)
    counts.set(k, (counts.get(k) ?? 0) + 1)
  }
  const top = all
    .map((_, i) => i)
    .sort((a, b) => counts.get(all[b]!.key)! - counts.get(all[a]!.key)! || a - b)
    .slice(0, MAX_SERIES)
  return { series: top.sort((a, b) => a - b).map((i) => all[i]!), total: all.length }
}

export function correlationMatrix(trades: readonly CorrTrade[], plMap: PlMap, choice: CorrChoice): CorrelationResult {
  const { series, total } = chosenSeries(trades, choice.dimension)
  const keys = series.map((s) => s.key)
  const labels = series.map((s) => s.label)
  const index = new Map(keys.map((k, i) => [k, i]))
  const sums = keys.map(() => new Map<string, number>())
  const buckets = new Set<string>()
  for (const t of trades) {
    const s = index.get(correlationSeriesKey(t, choice.dimension))
    if (s === undefined) continue
    const b = correlationBucketKey(t, choice.period, choice.basis)
    buckets.add(b)
    const add = choice.metric === 'count' || choice.metric === 'jaccard' ? 1 : tradePl(t, plMap)
    sums[s]!.set(b, (sums[s]!.get(b) ?? 0) + add)
  }
  const u = [...buckets].sort(byCode)
  const n = keys.length
  const matrix: (number | null)[][] = keys.map(() => new Array<number | null>(n).fill(null))
  for (let i = 0; i < n; i++) matrix[i]![i] = 1
  if (choice.metric === 'jaccard') {
    for (let i = 0; i < n; i++)
      for (let j = i + 1; j < n; j++) {
        let both = 0
        let either = 0
        for (const b of u) {
          const a = sums[i]!.has(b)
          const c = sums[j]!.has(b)
          if (a && c) both++
          if (a || c) either++
        }
        matrix[i]![j] = matrix[j]![i] = either === 0 ? 0 : both / either
      }
    return { keys, labels, matrix, periods: u.length, total }
  }
  const vectors = sums.map((m) => Float64Array.from(u, (b) => (choice.metric === 'sign' ? Math.sign(m.get(b) ?? 0) : (m.get(b) ?? 0))))
  for (let i = 0; i < n; i++)
    for (let j = i + 1; j < n; j++) matrix[i]![j] = matrix[j]![i] = bucketPearson(vectors[i]!, vectors[j]!)
  return { keys, labels, matrix, periods: u.length, total }
}

export interface CellStyle {
  background: string
  color: string
}

export function correlationCellStyle(v: number): CellStyle {
  const a = Math.abs(v)
  const f = (x: number) => Math.round(x * 1000) / 1000
  if (v < 0) return { background: `rgba(14,165,233,${f(Math.min(0.6, 1.2 * a))})`, color: 'var(--sky)' }
  if (a >= 0.7) return { background: `rgba(180,35,24,${f(0.2 + 0.55 * a)})`, color: 'var(--neg)' }
  if (a >= 0.4) return { background: `rgba(180,83,9,${f(0.2 + 0.5 * a)})`, color: 'var(--amber)' }
  return { background: `rgba(6,122,87,${f(0.15 + 0.5 * a)})`, color: 'var(--pos)' }
}

export function shortLabel(name: string): string {
  if (name === '') return '—'
  return name.length > 16 ? `${name.slice(0, 14)}…` : name
}

// "Pearson · 12 days", with " · 50 / 312" when the series were cut.
export function correlationSummary(r: CorrelationResult, methodName: string, unit: string): string {
  const cut = r.total > r.keys.length ? ` · ${r.keys.length} / ${r.total}` : ''
  return `${methodName} · ${r.periods} ${unit}${cut}`
}

// What the tab shows for a choice: the dimensions the trades allow, the chosen one put right to
// one of them, and the matrix on it (none when no dimension has two series).
export interface CorrelationAnswer {
  available: CorrDimension[]
  dimension: CorrDimension
  result: CorrelationResult | null
}

export function correlationAnswer(trades: readonly CorrTrade[], plMap: PlMap, choice: CorrChoice): CorrelationAnswer {
  const available = availableDimensions(trades)
  const dimension = correctDimension(choice.dimension, available)
  const result = available.length === 0 ? null : correlationMatrix(trades, plMap, { ...choice, dimension })
  return { available, dimension, result }
}
