// Display rules of the backtest and portfolio lists, over the page's formatting kit.
import { figureValue, formatFixed, type FigureClass } from '../analysis/figureFormat'

// "66.67%"; "…" while the figure is still being computed.
export function formatPercent(v: unknown): string {
  return figureValue(v) === null ? '…' : `${formatFixed(v)}%`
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
