// The group blocks of a list page and its group filter, for backtests and portfolios alike.
import type { GroupRow } from '../db/dbRecords'

export interface GroupedRow {
  group_id: number | null
  group_name: string | null
}

export interface Block<R> {
  // null for the block of the rows without a group
  group: GroupRow | null
  rows: R[]
}

// A row whose group is gone counts as ungrouped, so that it never drops out of every block.
function isUngrouped(row: GroupedRow): boolean {
  return row.group_id === null || row.group_name === null
}

// "" for every group, "0" for the ungrouped rows, else a group id as text.
export function inGroupFilter(row: GroupedRow, group: string): boolean {
  if (group === '0') return isUngrouped(row)
  if (group) return !isUngrouped(row) && String(row.group_id) === group
  return true
}

// Ungrouped first (only with rows), then the groups by name; an empty named group is kept only
// with `keepEmpty`. `shown` are the rows that passed the filters.
export function listBlocks<R extends GroupedRow>(
  shown: readonly R[],
  groups: readonly GroupRow[],
  group: string,
  keepEmpty: boolean,
  sort: (rows: R[]) => R[],
): Block<R>[] {
  const blocks: Block<R>[] = [{ group: null, rows: shown.filter(isUngrouped) }]
  if (group !== '0') {
    const named = groups.filter((g) => group === '' || String(g.id) === group).sort((a, b) => a.name.localeCompare(b.name))
    for (const g of named) blocks.push({ group: g, rows: shown.filter((r) => !isUngrouped(r) && r.group_id === g.id) })
  }
  return blocks
    .filter((b) => b.rows.length > 0 || (b.group !== null && keepEmpty))
    .map((b) => ({ group: b.group, rows: sort(b.rows) }))
}
