// Records of a report as read from a tester file (or another producer) before it is stored.
import type { Deal } from '../stats/records'

export interface ReportMeta {
  platform: string
  broker: string | null
  expert: string | null
  symbol: string | null
  timeframe: string | null
  dateFrom: string | null
  dateTo: string | null
  deposit: number | null
  currency: string | null
  inputs: Record<string, string>
}

// The tester's own figures under snake_case keys; a missing key means the same as null.
export interface ReportStats {
  [key: string]: number | null | Record<string, string> | undefined
  extra?: Record<string, string>
  inputs?: Record<string, string>
}

export interface ParsedReport {
  ok: boolean
  errors: string[]
  meta: ReportMeta
  stats: ReportStats
  deals: Deal[]
}

export function newReportMeta(platform: string): ReportMeta {
  return {
    platform,
    broker: null,
    expert: null,
    symbol: null,
    timeframe: null,
    dateFrom: null,
    dateTo: null,
    deposit: null,
    currency: null,
    inputs: {},
  }
}

export function finishReport(meta: ReportMeta, stats: ReportStats, deals: Deal[], errors: string[]): ParsedReport {
  return { ok: errors.length === 0, errors, meta, stats, deals }
}
