// Small list rows for the list tests.
import type { GroupRow, ReportListRow } from '../../src/db/dbRecords'
import type { ListStats } from '../../src/stats/records'

export function listRow(id: number, fields: Partial<ReportListRow> = {}): ReportListRow {
  return {
    id,
    name: null,
    created_at: 1_700_000_000_000 + id,
    source: 'import-mt5',
    platform: 'mt5',
    expert: `Expert${id}`,
    symbol: 'EURUSD',
    period: 'H1',
    date_from: '2024-01-01',
    date_to: '2024-03-31',
    deposit: 10000,
    currency: null,
    group_id: null,
    group_name: null,
    list_stats: null,
    cloud_id: null,
    profit: 100 * id,
    trades: 10 * id,
    deals: 20 * id + 1,
    ...fields,
  }
}

export function grouped(id: number, group: GroupRow, fields: Partial<ReportListRow> = {}): ReportListRow {
  return listRow(id, { group_id: group.id, group_name: group.name, ...fields })
}

export function figures(fields: Partial<ListStats> = {}): ListStats {
  return {
    pl: 0,
    trades: 0,
    winRate: 0,
    pf: 0,
    stability: 0,
    symmetry: 0,
    ddUsd: 0,
    ddPct: 0,
    wlRatio: 0,
    retDd: 0,
    avgWin: 0,
    avgLoss: 0,
    ...fields,
  }
}
