// Display rules of the backtest and portfolio lists, over the page's formatting kit.
import { figureValue, formatFixed, shortestDecimalText, type FigureClass } from './figureFormat'

// "66.67%"; without the figure `missing`, by default "…" (still being computed).
export function formatPercent(v: unknown, missing = '…'): string {
  return figureValue(v) === null ? missing : `${formatFixed(v)}%`
}

export interface DatedRow {
  date_from: string | null
  date_to: string | null
}

export function formatPeriod(row: DatedRow): string {
  if (!row.date_from || !row.date_to) return '—'
  return `${row.date_from.slice(0, 10)} — ${row.date_to.slice(0, 10)}`
}

export type ListFigureClass = FigureClass | 'warn'

export function pfClass(v: unknown): ListFigureClass {
  const n = figureValue(v)
  if (n === null || n === 0) return ''
  if (n >= 2) return 'pos'
  return n < 1 ? 'neg' : 'warn'
}

// A member's weight: an integer as it stands, any other value to the nearest 0.0001 in its
// shortest form (0.333333 reads 0.3333, 0.5 reads 0.5).
export function formatMultiplier(v: unknown): string {
  const n = figureValue(v)
  if (n === null) return '—'
  return shortestDecimalText(Number.isInteger(n) ? n : Math.round(n * 10000) / 10000)
}
