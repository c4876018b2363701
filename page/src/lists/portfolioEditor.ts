// The portfolio editor's rules: weights as typed turned into multipliers, and the member list it saves.
import { formatAmount } from '../kit/figureFormat'
import type { ItemFilterKind, PortfolioItemInput } from '../db/dbRecords'

export const MIN_MULTIPLIER = 0.0001

// Empty gives 1, no number or 0 gives 1, anything else at least 0.0001. A number field hands over
// a number, a text field a text.
export function multiplierOf(entry: string | number): number {
  const text = String(entry)
  const parsed = Number.parseFloat(text === '' ? '1' : text)
  const value = !Number.isFinite(parsed) || parsed === 0 ? 1 : parsed
  return Math.max(MIN_MULTIPLIER, value)
}

export interface PortfolioEditItem {
  reportId: number
  multiplier: number
  filterKind: ItemFilterKind | null
  filterValue: string | null
}

// What the opener passes for edit mode: the portfolio and its members in their order.
export interface PortfolioEdit {
  id: number
  name: string
  description: string | null
  items: PortfolioEditItem[]
}

export interface CompositionRow {
  reportId: number
  included: boolean
  multiplier: string | number
  filterKind: ItemFilterKind | null
  filterValue: string | null
}

export function compositionOf(edit: PortfolioEdit): CompositionRow[] {
  return edit.items.map((item) => ({
    reportId: item.reportId,
    included: true,
    multiplier: String(item.multiplier),
    filterKind: item.filterKind ?? null,
    filterValue: item.filterValue ?? null,
  }))
}

// Included members first in their order, then the ticked backtests in tick order; sort orders 0, 1, 2 …
export function portfolioItems(
  composition: readonly CompositionRow[],
  ticked: readonly number[],
  multipliers: Readonly<Record<number, string | number>>,
): PortfolioItemInput[] {
  const items: PortfolioItemInput[] = []
  for (const row of composition) {
    if (!row.included) continue
    items.push({
      reportId: row.reportId,
      multiplier: multiplierOf(row.multiplier),
      sortOrder: items.length,
      filterKind: row.filterKind,
      filterValue: row.filterKind ? (row.filterValue ?? '') : null,
    })
  }
  for (const reportId of ticked) {
    items.push({ reportId, multiplier: multiplierOf(multipliers[reportId] ?? ''), sortOrder: items.length })
  }
  return items
}

// Rounded money for the editor's offer list, in the backtest's account currency: $1,235, -$40 and
// €1,235; "—" without a value.
export function formatWholeMoney(v: number | null, currency?: string | null): string {
  return formatAmount(v, 0, currency)
}
