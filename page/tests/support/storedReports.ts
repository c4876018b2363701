// Small parsed reports for the data-layer tests, and a fresh `reportDb` over a real SQLite file.
import type { StoredReport } from '../../src/db/dbRecords'
import { createReportDb, type ReportDb } from '../../src/db/reportDb'
import type { Deal } from '../../src/stats/records'
import type { ParsedReport } from '../../src/reports/reportRecords'
import { openTestSql, type TestSql } from './sqliteService'

export const T0 = Date.UTC(2024, 2, 4, 9, 30)

// Deal number i (from 1): one minute apart, every field telling which deal it is.
export function numberedDeal(i: number): Deal {
  return {
    seq: i,
    dealId: 1000 + i,
    orderId: 2000 + i,
    timeMs: T0 + i * 60000,
    symbol: i % 2 ? 'EURUSD' : 'GBPUSD',
    type: i % 2 ? 'buy' : 'sell',
    direction: i === 1 ? 'in' : 'out',
    volume: 0.1 * i,
    price: 1.1 + i / 1000,
    commission: -0.5,
    swap: i % 3 === 0 ? -1.25 : 0,
    profit: i === 1 ? 0 : 10.5 * i,
    balance: 10000 + 10.5 * i,
    comment: i % 4 === 0 ? null : `deal ${i}`,
  }
}

export function parsedReport(deals: Deal[] = [], stats: ParsedReport['stats'] = {}): ParsedReport {
  return {
    ok: true,
    errors: [],
    meta: {
      platform: 'mt5',
      broker: 'Demo-Server',
      expert: 'Crossing',
      symbol: 'EURUSD',
      timeframe: 'H1',
      dateFrom: '2024-01-01',
      dateTo: '2024-03-31',
      deposit: 10000,
      currency: 'USD',
      inputs: { Lots: '0.1', Period: '14' },
    },
    stats: { total_net_profit: 1234.5, total_trades: 42, profit_factor: 1.8, ...stats },
    deals,
  }
}

// A backtest row as the database layer answers it, without a database: a MetaTrader 5 import of
// expert Grid with a deposit of 10000, unlinked, with no figures of its own.
export function storedReportRow(fields: Partial<StoredReport> = {}): StoredReport {
  return {
    id: 1,
    created_at: 0,
    source: 'import-mt5',
    platform: 'mt5',
    expert: 'Grid',
    symbol: 'EURUSD',
    period: 'H1',
    model: 0,
    deposit: 10000,
    currency: 'USD',
    date_from: '2024-01-01',
    date_to: '2024-01-31',
    broker_server: null,
    raw_path: null,
    name: null,
    group_id: null,
    list_stats: null,
    equity_recon: null,
    cloud_id: null,
    cloud_synced_at: null,
    stats: {},
    ...fields,
  }
}

export function numberedDeals(count: number): Deal[] {
  return Array.from({ length: count }, (_, i) => numberedDeal(i + 1))
}

export interface TestReportDb {
  sql: TestSql
  db: ReportDb
}

export function openTestReportDb(): TestReportDb {
  const sql = openTestSql()
  return { sql, db: createReportDb(sql.service) }
}

// Rows of a query on the test database, read directly.
export function rowsOf(t: TestReportDb, query: string, ...params: unknown[]): Record<string, unknown>[] {
  return t.sql.connection().prepare(query).all(...params) as Record<string, unknown>[]
}
