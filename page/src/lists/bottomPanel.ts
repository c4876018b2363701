// The reports bottom panel's table: its columns, the cells of a backtest or portfolio row, the
// group filter and the sort.
import { figureValue, formatAmount, formatFixed, formatGrouped, signClass } from '../kit/figureFormat'
import type { GroupRow, PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import { portfolioCurrency } from '../analysis/portfolioMembers'
import type { ListStats } from '../stats/records'
import { displayName } from './backtestList'
import { figureOf } from '../stats/listSort'
import { formatSymbolsShort } from '../kit/symbolLists'

export type BottomColumnKey =
  | 'name'
  | 'symbol'
  | 'tf'
  | 'pl'
  | 'trades'
  | 'wr'
  | 'pf'
  | 'stab'
  | 'sym'
  | 'ddusd'
  | 'dd'
  | 'wl'
  | 'retdd'
  | 'avgw'
  | 'avgl'

export interface BottomColumn {
  key: BottomColumnKey
  headerKey: string
  align: 'left' | 'center' | 'right'
}

const col = (key: BottomColumnKey, headerKey: string, align: BottomColumn['align']): BottomColumn => ({
  key,
  headerKey,
  align,
})

const figureColumns: readonly BottomColumn[] = [
  col('pl', 'bts.thNetProfit', 'right'),
  col('trades', 'bts.thTrades', 'center'),
  col('wr', 'bts.thWins', 'center'),
  col('pf', 'bts.thPf', 'center'),
  col('stab', 'bts.thStability', 'center'),
  col('sym', 'bts.thSymmetry', 'center'),
  col('ddusd', 'bts.thDd', 'right'),
  col('dd', 'bts.thMaxDdPct', 'right'),
  col('wl', 'bts.thWl', 'center'),
  col('retdd', 'bts.thRetDd', 'center'),
  col('avgw', 'bts.thAvgWin', 'right'),
  col('avgl', 'bts.thAvgLoss', 'right'),
]

export const backtestBottomColumns: readonly BottomColumn[] = Object.freeze([
  col('name', 'bts.thStrategy', 'left'),
  col('symbol', 'bts.thSymbol', 'left'),
  col('tf', 'bts.thTf', 'center'),
  ...figureColumns,
])

export const portfolioBottomColumns: readonly BottomColumn[] = Object.freeze([
  col('name', 'bts.thStrategy', 'left'),
  col('symbol', 'bts.thItems', 'left'),
  ...figureColumns,
])

// "1,234.50"; "—" without figures or for a value that is absent or not finite.
export function numberCell(s: ListStats | undefined, v: unknown): string {
  return s ? formatGrouped(v, 2) : '—'
}

// "-$1,234.5", in the account's currency ("$" where none is named).
export function moneyCell(s: ListStats | undefined, v: unknown, currency?: string | null): string {
  return s ? formatAmount(v, 1, currency) : '—'
}

// "56.25%".
export function percentCell(s: ListStats | undefined, v: unknown): string {
  return s && figureValue(v) !== null ? `${formatFixed(v, 2)}%` : '—'
}

export interface BottomCell {
  key: BottomColumnKey
  text: string
  cls: string
}

function figureCells(s: ListStats | undefined, trades: string, currency: string | null | undefined): BottomCell[] {
  return [
    { key: 'pl', text: moneyCell(s, s?.pl, currency), cls: signClass(s?.pl ?? 0) },
    { key: 'trades', text: trades, cls: '' },
    { key: 'wr', text: percentCell(s, s?.winRate), cls: '' },
    { key: 'pf', text: numberCell(s, s?.pf), cls: 'pos' },
    { key: 'stab', text: numberCell(s, s?.stability), cls: '' },
    { key: 'sym', text: percentCell(s, s?.symmetry), cls: '' },
    { key: 'ddusd', text: moneyCell(s, s?.ddUsd, currency), cls: 'amber' },
    { key: 'dd', text: percentCell(s, s?.ddPct), cls: 'amber' },
    { key: 'wl', text: numberCell(s, s?.wlRatio), cls: '' },
    { key: 'retdd', text: numberCell(s, s?.retDd), cls: '' },
    { key: 'avgw', text: moneyCell(s, s?.avgWin, currency), cls: 'pos' },
    { key: 'avgl', text: moneyCell(s, s?.avgLoss, currency), cls: 'neg' },
  ]
}

// The tester's own trade count stands in until the figures exist.
export function backtestCells(row: ReportListRow, s: ListStats | undefined): BottomCell[] {
  const trades = s?.trades ?? row.trades
  return [
    { key: 'name', text: displayName(row), cls: '' },
    { key: 'symbol', text: formatSymbolsShort(row.symbol ? [row.symbol] : []), cls: '' },
    { key: 'tf', text: row.period ?? '', cls: 'dim' },
    ...figureCells(s, trades === null || trades === undefined ? '—' : String(trades), row.currency),
  ]
}

// `currency`: the one currency of the portfolio's members, null where none is named.
export function portfolioCells(row: PortfolioListRow, itemsText: string, s: ListStats | undefined, currency?: string | null): BottomCell[] {
  return [
    { key: 'name', text: row.name, cls: '' },
    { key: 'symbol', text: itemsText, cls: '' },
    ...figureCells(s, s ? String(s.trades) : '—', currency),
  ]
}

// Each portfolio's one currency by its id, from the currencies of its members' backtests.
export function portfolioCurrencies(
  items: readonly Pick<PortfolioItemRow, 'portfolio_id' | 'report_id'>[],
  backtests: readonly Pick<ReportListRow, 'id' | 'currency'>[],
): Map<number, string | null> {
  const byId = new Map(backtests.map((r) => [r.id, r.currency]))
  const named = new Map<number, (string | null | undefined)[]>()
  for (const i of items) {
    const list = named.get(i.portfolio_id) ?? []
    list.push(byId.get(i.report_id))
    named.set(i.portfolio_id, list)
  }
  return new Map([...named].map(([id, list]) => [id, portfolioCurrency(list)]))
}

// "all" shows every row; a group id the rows of that group.
export function inGroup(row: { group_id: number | null }, filter: string): boolean {
  return filter === 'all' || String(row.group_id) === filter
}

// The groups the filter offers: those of the list on screen, by name.
export function groupsByName(groups: readonly GroupRow[]): GroupRow[] {
  return [...groups].sort((a, b) => a.name.localeCompare(b.name))
}

// A figure column without the figure sorts below every figure.
function figureSortValue(s: ListStats | undefined, key: Exclude<BottomColumnKey, 'name' | 'symbol' | 'tf'>): number {
  return figureOf(s, key === 'trades' ? 'tr' : key) ?? -Infinity
}

export function backtestSortValue(row: ReportListRow, key: BottomColumnKey, s: ListStats | undefined): number | string {
  if (key === 'name') return displayName(row).toLowerCase()
  if (key === 'symbol') return (row.symbol ?? '').toLowerCase()
  if (key === 'tf') return row.period ?? ''
  return figureSortValue(s, key)
}

export function portfolioSortValue(
  row: PortfolioListRow,
  items: number,
  key: BottomColumnKey,
  s: ListStats | undefined,
): number | string {
  if (key === 'name') return (row.name ?? '').toLowerCase()
  if (key === 'symbol') return items
  if (key === 'tf') return ''
  return figureSortValue(s, key)
}

export function quickPortfolioName(count: number): string {
  return `Portfolio (${count})`
}
