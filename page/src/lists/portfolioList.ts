// The local portfolio list as the page shows it: filtered, split into group blocks, each sorted;
// the texts of a portfolio row and of its member table.
import { formatAmount, formatFixed, signClass, type FigureClass } from '../kit/figureFormat'
import type { GroupRow, PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import { filterKindOf, mixedCurrencies, portfolioCurrency } from '../analysis/portfolioMembers'
import type { ListStats } from '../stats/records'
import { displayName } from './backtestList'
import { inGroupFilter, listBlocks, type Block } from './listBlocks'
import { figureOf, sortedBy, type ListColumn, type ListSortKey, type SortDir, type SortEntry } from '../stats/listSort'
import { formatMultiplier, formatPercent, formatPeriod, pfClass, type ListFigureClass } from '../kit/listFormat'
import { formatSymbolsShort } from '../kit/symbolLists'
import { figureWidthColumns, type ListColumnWidth } from './listWidths'

export type PortfolioColumnKey = Exclude<ListSortKey, 'recent'> | 'tr2'

export type PortfolioColumn = ListColumn<PortfolioColumnKey>

export const portfolioColumns: readonly PortfolioColumn[] = Object.freeze([
  { key: 'name', headerKey: 'pfs.thPortfolio', align: 'left', sort: 'name' },
  { key: 'tr2', headerKey: 'pfs.thBacktests', align: 'center', sort: null },
  { key: 'pl', headerKey: 'bts.thNetProfit', align: 'right', sort: 'pl' },
  { key: 'tr', headerKey: 'bts.thTrades', align: 'center', sort: 'tr' },
  { key: 'wr', headerKey: 'bts.thWins', align: 'center', sort: 'wr' },
  { key: 'pf', headerKey: 'bts.thPf', align: 'center', sort: 'pf' },
  { key: 'stab', headerKey: 'bts.thStability', align: 'center', sort: 'stab' },
  { key: 'sym', headerKey: 'bts.thSymmetry', align: 'center', sort: 'sym' },
  { key: 'ddusd', headerKey: 'bts.thDd', align: 'center', sort: 'ddusd' },
  { key: 'dd', headerKey: 'bts.thMaxDdPct', align: 'center', sort: 'dd' },
  { key: 'wl', headerKey: 'bts.thWl', align: 'center', sort: 'wl' },
  { key: 'retdd', headerKey: 'bts.thRetDd', align: 'center', sort: 'retdd' },
  { key: 'avgw', headerKey: 'bts.thAvgWin', align: 'center', sort: 'avgw' },
  { key: 'avgl', headerKey: 'bts.thAvgLoss', align: 'center', sort: 'avgl' },
])

// The member table's headers after the multiplier's.
export const memberHeaderKeys: readonly string[] = Object.freeze([
  'pfs.thMul',
  'bts.thStrategy',
  'bts.thSymbol',
  'bts.thTf',
  'bts.thNetProfit',
  'bts.thTrades',
  'bts.thWins',
  'bts.thPf',
  'bts.thStability',
  'bts.thSymmetry',
  'bts.thDd',
  'bts.thMaxDdPct',
  'bts.thWl',
  'bts.thRetDd',
  'bts.thAvgWin',
  'bts.thAvgLoss',
])

export const portfolioSortMenu: readonly SortEntry[] = Object.freeze([
  { key: 'recent', labelKey: 'bts.sortRecent', arrow: '' },
  { key: 'name', labelKey: 'pfs.sortName', arrow: '' },
  { key: 'pl', labelKey: 'bts.thNetProfit', arrow: ' ↓' },
  { key: 'pf', labelKey: 'bts.thPf', arrow: ' ↓' },
  { key: 'dd', labelKey: 'bts.thMaxDdPct', arrow: ' ↑' },
])

export interface PortfolioFilters {
  search: string
  // "" for every group, "0" for the ungrouped ones, else a group id as text
  group: string
}

export type PortfolioBlock = Block<PortfolioListRow>

export type PortfolioStatsMap = ReadonlyMap<number, ListStats>

function matchesPortfolio(row: PortfolioListRow, filters: PortfolioFilters): boolean {
  const needle = filters.search.trim().toLowerCase()
  if (needle && !`${row.name} ${row.description ?? ''}`.toLowerCase().includes(needle)) return false
  return inGroupFilter(row, filters.group)
}

function portfolioSortValue(row: PortfolioListRow, key: ListSortKey, stats: PortfolioStatsMap) {
  if (key === 'recent') return row.created_at
  if (key === 'name') return row.name.toLowerCase()
  return figureOf(stats.get(row.id), key) ?? 0
}

// Stable: equal values keep the list order (newest first) in either direction.
export function sortPortfolios(rows: readonly PortfolioListRow[], key: ListSortKey, dir: SortDir, stats: PortfolioStatsMap) {
  return sortedBy(rows, (p) => portfolioSortValue(p, key, stats), dir)
}

// Ungrouped first (only with rows), then the groups by name; an empty group is left out only
// while a search text is set.
export function portfolioBlocks(
  portfolios: readonly PortfolioListRow[],
  groups: readonly GroupRow[],
  filters: PortfolioFilters,
  key: ListSortKey,
  dir: SortDir,
  stats: PortfolioStatsMap,
): PortfolioBlock[] {
  const shown = portfolios.filter((p) => matchesPortfolio(p, filters))
  return listBlocks(shown, groups, filters.group, filters.search.trim() === '', (rows) => sortPortfolios(rows, key, dir, stats))
}

// "2024-03-05 · description": the creation date in UTC, then the description when there is one.
export function portfolioSubline(row: Pick<PortfolioListRow, 'created_at' | 'description'>): string {
  const created = Number.isFinite(row.created_at) ? new Date(row.created_at).toISOString().slice(0, 10) : '—'
  return row.description ? `${created} · ${row.description}` : created
}

export interface FigureCell {
  col: string
  text: string
  cls: ListFigureClass | 'amber' | ''
}

// The figure cells of a list row; `pending` is what a figure not computed yet shows ("…" on the
// portfolio row, "—" in the member table); money is in `currency`, the account's.
export function figureCells(s: ListStats | undefined, pending: string, currency?: string | null): FigureCell[] {
  const percent = (v: number | undefined) => formatPercent(v, pending)
  return [
    { col: 'wr', text: percent(s?.winRate), cls: '' },
    { col: 'pf', text: formatFixed(s?.pf), cls: pfClass(s?.pf) },
    { col: 'stab', text: formatFixed(s?.stability), cls: '' },
    { col: 'sym', text: percent(s?.symmetry), cls: '' },
    { col: 'ddusd', text: formatAmount(s?.ddUsd, 1, currency), cls: 'amber' },
    { col: 'dd', text: percent(s?.ddPct), cls: 'amber' },
    { col: 'wl', text: formatFixed(s?.wlRatio), cls: '' },
    { col: 'retdd', text: formatFixed(s?.retDd), cls: '' },
    { col: 'avgw', text: formatAmount(s?.avgWin, 1, currency), cls: 'pos' },
    { col: 'avgl', text: formatAmount(s?.avgLoss, 1, currency), cls: 'neg' },
  ]
}

export interface PortfolioLine {
  row: PortfolioListRow
  members: number
  pl: string
  plClass: FigureClass
  trades: string
  cells: FigureCell[]
  // the members' account currencies where they differ: the row then shows no sum
  mixed: string[]
}

// `currency`: the account currency the portfolio's money is in, or the members' differing ones.
export function portfolioLine(
  row: PortfolioListRow,
  members: number,
  s: ListStats | undefined,
  currencies: readonly (string | null | undefined)[] = [],
): PortfolioLine {
  const mixed = mixedCurrencies(currencies)
  if (mixed.length > 0) return { row, members, pl: '—', plClass: '', trades: '—', cells: figureCells(undefined, '—'), mixed }
  const currency = portfolioCurrency(currencies)
  return {
    row,
    members,
    pl: formatAmount(s?.pl, 2, currency),
    plClass: signClass(s?.pl),
    trades: s ? String(s.trades) : '…',
    cells: figureCells(s, '…', currency),
    mixed,
  }
}

export interface MemberLine {
  reportId: number
  multiplier: string
  name: string
  // the filter value's tag, or null for a member without a filter
  filter: string | null
  period: string
  symbol: string
  tf: string
  pl: string
  plClass: FigureClass
  trades: string
  cells: FigureCell[]
}

// One member: its backtest's own figures, whole and unscaled, in its account currency.
export function memberLine(item: PortfolioItemRow, rep: ReportListRow | undefined, r: ListStats | undefined): MemberLine {
  const pl = r?.pl ?? rep?.profit
  return {
    reportId: item.report_id,
    multiplier: `×${formatMultiplier(item.multiplier)}`,
    name: rep ? displayName(rep) : '—',
    filter: filterKindOf(item) ? item.filter_value || '—' : null,
    period: rep ? formatPeriod(rep) : '—',
    symbol: formatSymbolsShort(rep?.symbol),
    tf: rep?.period || '—',
    pl: formatAmount(pl, 2, rep?.currency),
    plClass: signClass(pl),
    trades: String(r?.trades ?? rep?.trades ?? '—'),
    cells: figureCells(r, '—', rep?.currency),
  }
}

// The texts of a portfolio row's figure cells by column, as the columns' widths are measured.
export function portfolioLineTexts(line: PortfolioLine): Record<string, string> {
  return { tr2: String(line.members), pl: line.pl, tr: line.trades, ...Object.fromEntries(line.cells.map((c) => [c.col, c.text])) }
}

// The columns' own widths, as the group tables had them.
export const portfolioWidthColumns: readonly ListColumnWidth[] = Object.freeze([{ key: 'tr2', em: 4.5 }, ...figureWidthColumns])

// the check box, the name's least width, the actions, a padding of 10 px a column and the borders
export const PORTFOLIO_FIXED_WIDTH = '28px + 176px + 64px + 160px + 2px'
