// The local backtest list as the page shows it: filtered, split into group blocks, each block sorted.
import type { GroupRow, ReportListRow } from '../db/dbRecords'
import type { ListStats } from '../stats/records'

export type SortDir = 'asc' | 'desc'

export type BacktestSortKey =
  | 'recent'
  | 'name'
  | 'pl'
  | 'tr'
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

export interface ListFilters {
  search: string
  // "" for every source, else "MT5" or "MT4"
  source: string
  // "" for every group, "0" for the ungrouped ones, else a group id as text
  group: string
}

export interface GroupBlock {
  // null for the block of backtests without a group
  group: GroupRow | null
  rows: ReportListRow[]
}

export type ListStatsMap = ReadonlyMap<number, ListStats>

export function displayName(row: Pick<ReportListRow, 'name' | 'expert'>): string {
  return row.name || row.expert || 'Backtest'
}

export function platformLabel(row: Pick<ReportListRow, 'platform'>): string {
  return (row.platform || 'mt5').toUpperCase()
}

// A backtest whose group is gone counts as ungrouped, so that it never drops out of every block.
export function isUngrouped(row: ReportListRow): boolean {
  return row.group_id === null || row.group_name === null
}

export function matchesFilters(row: ReportListRow, filters: ListFilters): boolean {
  const needle = filters.search.trim().toLowerCase()
  if (needle) {
    const hay = [displayName(row), row.expert ?? '', row.symbol ?? ''].join(' ').toLowerCase()
    if (!hay.includes(needle)) return false
  }
  if (filters.source && platformLabel(row) !== filters.source) return false
  if (filters.group === '0') return isUngrouped(row)
  if (filters.group) return !isUngrouped(row) && String(row.group_id) === filters.group
  return true
}

const statOf: Partial<Record<BacktestSortKey, keyof ListStats>> = {
  wr: 'winRate',
  pf: 'pf',
  dd: 'ddPct',
  stab: 'stability',
  sym: 'symmetry',
  ddusd: 'ddUsd',
  wl: 'wlRatio',
  retdd: 'retDd',
  avgw: 'avgWin',
  avgl: 'avgLoss',
}

export function sortValue(row: ReportListRow, key: BacktestSortKey, stats: ListStatsMap): number | string {
  const s = stats.get(row.id)
  switch (key) {
    case 'recent':
      return row.created_at
    case 'name':
      return displayName(row).toLowerCase()
    case 'pl':
      return s?.pl ?? row.profit ?? 0
    case 'tr':
      return s?.trades ?? row.trades ?? 0
    default: {
      const field = statOf[key]
      return field && s ? s[field] : 0
    }
  }
}

export function compareValues(a: number | string, b: number | string): number {
  if (typeof a === 'string' || typeof b === 'string') return String(a).localeCompare(String(b))
  return a - b
}

// Stable: rows with equal values keep the order they came in (newest first) in either direction.
export function sortRows(rows: readonly ReportListRow[], key: BacktestSortKey, dir: SortDir, stats: ListStatsMap) {
  const sign = dir === 'desc' ? -1 : 1
  return [...rows].sort((a, b) => sign * compareValues(sortValue(a, key, stats), sortValue(b, key, stats)))
}

// Ungrouped first (only with rows), then the groups by name; with a search or a source filter, empty
// groups are left out.
export function groupBlocks(
  reports: readonly ReportListRow[],
  groups: readonly GroupRow[],
  filters: ListFilters,
  key: BacktestSortKey,
  dir: SortDir,
  stats: ListStatsMap,
): GroupBlock[] {
  const shown = reports.filter((r) => matchesFilters(r, filters))
  const blocks: GroupBlock[] = [{ group: null, rows: shown.filter(isUngrouped) }]
  if (filters.group !== '0') {
    const named = [...groups]
      .filter((g) => filters.group === '' || String(g.id) === filters.group)
      .sort((a, b) => a.name.localeCompare(b.name))
    for (const group of named) {
      blocks.push({ group, rows: shown.filter((r) => !isUngrouped(r) && r.group_id === group.id) })
    }
  }
  const keepEmpty = filters.search.trim() === '' && filters.source === ''
  return blocks
    .filter((b) => b.rows.length > 0 || (b.group !== null && keepEmpty))
    .map((b) => ({ group: b.group, rows: sortRows(b.rows, key, dir, stats) }))
}
