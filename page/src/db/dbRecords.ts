// Records that the database layer takes and answers. Keys of rows are the column names; times are epoch ms.
import type { ParsedReport, ReportStats } from '../reports/reportRecords'
import type { TextPart } from '../reports/rowsInParts'

export interface InsertReportOptions {
  name?: string | null
  // "tester", "import-mt5", "import-mt4", "cloud" or "optimizer"
  source?: string | null
  model?: number | null
  rawPath?: string | null
  // the list figures (`ListStats` as JSON text) when the caller has them already
  listStats?: string | null
}

// How a report file is read and stored; the import and the tester's run share them.
export interface ImportSteps {
  // the file's text in the parts it arrives in
  readParts(path: string): AsyncIterable<TextPart>
  insertReport(report: ParsedReport, options: InsertReportOptions): Promise<number>
}

export interface StoredReport {
  id: number
  created_at: number
  source: string
  platform: string
  expert: string | null
  symbol: string | null
  period: string | null
  model: number | null
  deposit: number | null
  currency: string | null
  date_from: string | null
  date_to: string | null
  broker_server: string | null
  raw_path: string | null
  name: string | null
  group_id: number | null
  list_stats: string | null
  equity_recon: string | null
  cloud_id: number | null
  cloud_synced_at: number | null
  // stats_json parsed; an empty record when it is not valid JSON
  stats: ReportStats
}

export interface ReportListRow {
  id: number
  name: string | null
  created_at: number
  source: string
  platform: string
  expert: string | null
  symbol: string | null
  period: string | null
  date_from: string | null
  date_to: string | null
  deposit: number | null
  // the account currency the report names, null where it names none
  currency: string | null
  group_id: number | null
  group_name: string | null
  list_stats: string | null
  cloud_id: number | null
  profit: number | null
  trades: number | null
  deals: number
}

export interface PortfolioListRow {
  id: number
  name: string
  description: string | null
  created_at: number
  group_id: number | null
  group_name: string | null
  list_stats: string | null
  // absent in the lists' rows, which draw no curve
  equity_recon?: string | null
  cloud_id: number | null
  items: number
}

export type ItemFilterKind = 'comment' | 'symbol'

export interface PortfolioItemRow {
  portfolio_id: number
  report_id: number
  multiplier: number
  sort_order: number
  filter_kind: ItemFilterKind | null
  filter_value: string | null
}

export interface PortfolioItemInput {
  reportId: number
  multiplier: number
  sortOrder: number
  filterKind?: ItemFilterKind | null
  filterValue?: string | null
}

export interface GroupRow {
  id: number
  name: string
}

export type CloudListKind = 'backtests' | 'portfolios'

export interface CloudCacheEntry<T = unknown> {
  items: T[]
  syncedAt: number
}
