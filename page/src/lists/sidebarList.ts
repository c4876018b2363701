// The reports sidebar's buckets (one per group name, the ungrouped first) and its entry texts.
import { formatAmount, formatFixed, signClass, type FigureClass } from '../kit/figureFormat'
import { backtestProfit } from './storedFigures'

export type ListContent = 'backtests' | 'portfolios'

export interface Bucket<R> {
  key: string
  // null for the ungrouped bucket
  name: string | null
  rows: R[]
}

const keys: Record<ListContent, { ungrouped: string; group: string }> = {
  backtests: { ungrouped: '__ungrouped', group: 'g:' },
  portfolios: { ungrouped: '__pf_ungrouped', group: 'pfg:' },
}

// Groups sharing a name share a bucket; a group without rows has none; rows keep list order.
export function sidebarBuckets<R extends { group_name: string | null }>(rows: readonly R[], content: ListContent): Bucket<R>[] {
  const k = keys[content]
  const ungrouped: Bucket<R> = { key: k.ungrouped, name: null, rows: [] }
  const named = new Map<string, Bucket<R>>()
  for (const row of rows) {
    const name = row.group_name
    if (typeof name !== 'string' || name === '') {
      ungrouped.rows.push(row)
      continue
    }
    let bucket = named.get(name)
    if (!bucket) {
      bucket = { key: `${k.group}${name}`, name, rows: [] }
      named.set(name, bucket)
    }
    bucket.rows.push(row)
  }
  return [ungrouped, ...[...named.values()].sort((a, b) => a.name!.localeCompare(b.name!))]
}

// "2024-01-01 – 2024-03-31", the one date present, or "—".
export function entryRange(row: { date_from: string | null; date_to: string | null }): string {
  const from = (row.date_from ?? '').slice(0, 10)
  const to = (row.date_to ?? '').slice(0, 10)
  if (from && to) return `${from} – ${to}`
  return from || to || '—'
}

export interface EntryFigures {
  profit: string
  // "" when the backtest has no deposit
  ret: string
  cls: FigureClass
}

// "+$1,235" over "+12.3%", in the account's currency; the profit computed from the trades stands in for a missing report
// figure, and a profit known to neither counts as 0.
export function entryFigures(row: {
  profit: number | null
  list_stats: string | null
  deposit: number | null
  currency?: string | null
}): EntryFigures {
  const profit = backtestProfit(row) ?? 0
  const deposit = typeof row.deposit === 'number' && Number.isFinite(row.deposit) ? row.deposit : 0
  const pct = (profit / deposit) * 100
  return {
    profit: `${profit < 0 ? '-' : '+'}${formatAmount(Math.abs(profit), 0, row.currency)}`,
    ret: deposit > 0 ? `${pct >= 0 ? '+' : ''}${formatFixed(pct, 1)}%` : '',
    cls: signClass(profit),
  }
}
