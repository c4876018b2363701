// Display rules of the backtest and portfolio lists.

type Figure = number | null | undefined

function missing(v: Figure): v is null | undefined {
  return v === null || v === undefined || Number.isNaN(v)
}

// "-$1,234.50": sign first, en-US grouping, exactly `decimals` places; "—" when there is no value.
export function formatMoney(v: Figure, decimals = 2): string {
  if (missing(v)) return '—'
  const digits = Math.abs(v).toLocaleString('en-US', {
    minimumFractionDigits: decimals,
    maximumFractionDigits: decimals,
  })
  return `${v < 0 ? '-' : ''}$${digits}`
}

export function formatFixed(v: Figure, decimals = 2): string {
  return missing(v) ? '—' : v.toFixed(decimals)
}

export function formatPercent(v: Figure): string {
  return missing(v) ? '…' : `${v.toFixed(2)}%`
}

export interface DatedRow {
  date_from: string | null
  date_to: string | null
}

export function formatPeriod(row: DatedRow): string {
  if (!row.date_from || !row.date_to) return '—'
  return `${row.date_from.slice(0, 10)} — ${row.date_to.slice(0, 10)}`
}

export type FigureClass = 'pos' | 'neg' | 'warn' | null

export function signClass(v: Figure): FigureClass {
  if (missing(v)) return null
  return v >= 0 ? 'pos' : 'neg'
}

export function pfClass(v: Figure): FigureClass {
  if (missing(v) || v === 0) return null
  if (v >= 2) return 'pos'
  return v < 1 ? 'neg' : 'warn'
}
