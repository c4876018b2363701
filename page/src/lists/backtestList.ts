// The local backtest list as the page shows it: filtered, split into group blocks, each block sorted.
import type { GroupRow, ReportListRow } from '../db/dbRecords'
import type { ListStats } from '../stats/records'
import { inGroupFilter, listBlocks, type Block } from './listBlocks'
import { figureOf, sortedBy, type ListSortKey, type SortDir } from '../stats/listSort'

export interface ListFilters {
  search: string
  // "" for every source, else "MT5" or "MT4"
  source: string
  // "" for every group, "0" for the ungrouped ones, else a group id as text
  group: string
}

export type GroupBlock = Block<ReportListRow>

export type ListStatsMap = ReadonlyMap<number, ListStats>

export function displayName(row: Pick<ReportListRow, 'name' | 'expert'>): string {
  return row.name || row.expert || 'Backtest'
}

export function platformLabel(row: Pick<ReportListRow, 'platform'>): string {
  return (row.platform || 'mt5').toUpperCase()
}

export function matchesFilters(row: ReportListRow, filters: ListFilters): boolean {
  const needle = filters.search.trim().toLowerCase()
  if (needle) {
    const hay = [displayName(row), row.expert ?? '', row.symbol ?? ''].join(' ').toLowerCase()
    if (!hay.includes(needle)) return false
  }
  if (filters.source && platformLabel(row) !== filters.source) return false
  return inGroupFilter(row, filters.group)
}

// A figure key without the figure sorts as 0.
function sortValue(row: ReportListRow, key: ListSortKey, stats: ListStatsMap): number | string {
  const s = stats.get(row.id)
  switch (key) {
    case 'recent':
      return row.created_at
    case 'name':
      return displayName(row).toLowerCase()
    case 'pl':
      return figureOf(s, key) ?? row.profit ?? 0
    case 'tr':
      return figureOf(s, key) ?? row.trades ?? 0
    default:
      return figureOf(s, key) ?? 0
  }
}

// Stable: rows with equal values keep the order they came in (newest first) in either direction.
export function sortRows(rows: readonly ReportListRow[], key: ListSortKey, dir: SortDir, stats: ListStatsMap) {
  return sortedBy(rows, (r) => sortValue(r, key, stats), dir)
}

// Ungrouped first (only with rows), then the groups by name; with a search or a source filter, empty
// groups are left out.
export function groupBlocks(
  reports: readonly ReportListRow[],
  groups: readonly GroupRow[],
  filters: ListFilters,
  key: ListSortKey,
  dir: SortDir,
  stats: ListStatsMap,
): GroupBlock[] {
  const shown = reports.filter((r) => matchesFilters(r, filters))
  const keepEmpty = filters.search.trim() === '' && filters.source === ''
  return listBlocks(shown, groups, filters.group, keepEmpty, (rows) => sortRows(rows, key, dir, stats))
}
