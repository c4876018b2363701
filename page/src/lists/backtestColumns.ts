// The columns of the local backtest table, in order.
import type { ListColumn, ListSortKey, SortDir, SortEntry } from '../stats/listSort'

export type ColumnKey = 'name' | 'symbol' | 'tf' | Exclude<ListSortKey, 'recent' | 'name'>

export type BacktestColumn = ListColumn<ColumnKey>

export const backtestColumns: readonly BacktestColumn[] = Object.freeze([
  { key: 'name', headerKey: 'bts.thStrategy', align: 'left', sort: 'name' },
  { key: 'symbol', headerKey: 'bts.thSymbol', align: 'left', sort: null },
  { key: 'tf', headerKey: 'bts.thTf', align: 'center', sort: null },
  { key: 'pl', headerKey: 'bts.thNetProfit', align: 'right', sort: 'pl' },
  { key: 'tr', headerKey: 'bts.thTrades', align: 'center', sort: 'tr' },
  { key: 'wr', headerKey: 'bts.thWins', align: 'right', sort: 'wr' },
  { key: 'pf', headerKey: 'bts.thPf', align: 'center', sort: 'pf' },
  { key: 'stab', headerKey: 'bts.thStability', align: 'center', sort: 'stab' },
  { key: 'sym', headerKey: 'bts.thSymmetry', align: 'center', sort: 'sym' },
  { key: 'ddusd', headerKey: 'bts.thDd', align: 'right', sort: 'ddusd' },
  { key: 'dd', headerKey: 'bts.thMaxDdPct', align: 'right', sort: 'dd' },
  { key: 'wl', headerKey: 'bts.thWl', align: 'center', sort: 'wl' },
  { key: 'retdd', headerKey: 'bts.thRetDd', align: 'center', sort: 'retdd' },
  { key: 'avgw', headerKey: 'bts.thAvgWin', align: 'center', sort: 'avgw' },
  { key: 'avgl', headerKey: 'bts.thAvgLoss', align: 'center', sort: 'avgl' },
])

// The sort menu.
export const sortMenu: readonly SortEntry[] = Object.freeze([
  { key: 'recent', labelKey: 'bts.sortRecent', arrow: '' },
  { key: 'pf', labelKey: 'bts.thPf', arrow: ' ↓' },
  { key: 'pl', labelKey: 'bts.thNetProfit', arrow: ' ↓' },
  { key: 'wr', labelKey: 'bts.thWins', arrow: ' ↓' },
  { key: 'dd', labelKey: 'bts.thMaxDdPct', arrow: ' ↑' },
])

// The menu, with the sort in force added at its end when it is one the menu does not list, so
// that the menu never shows blank.
export function sortMenuEntries(key: ListSortKey, dir: SortDir): SortEntry[] {
  if (sortMenu.some((e) => e.key === key)) return [...sortMenu]
  const column = backtestColumns.find((c) => c.sort === key)
  if (!column) return [...sortMenu]
  return [...sortMenu, { key, labelKey: column.headerKey, arrow: dir === 'desc' ? ' ↓' : ' ↑' }]
}
