// A stored backtest as the cloud's backtest record, with the content hash by which the service
// recognises a backtest it already holds.
import type { StoredReport } from '../db/dbRecords'
import type { ReportStats } from '../reports/reportRecords'
import { roundHalfUp } from '../stats/rounding'
import type { Deal } from '../stats/records'
import type { CloudBacktestSettings, CloudBacktestUpload, CloudDeal, CloudResults } from './cloudRecords'
import { formatCloudTime, numberText, toCloudNumber } from './cloudValues'
import { sha256Hex } from './sha256'
import { workSlices } from '../kit/workSlices'

export const cloudResultKeys = [
  'history_quality',
  'initial_deposit',
  'total_net_profit',
  'gross_profit',
  'gross_loss',
  'profit_factor',
  'expected_payoff',
  'recovery_factor',
  'sharpe_ratio',
  'ahpr',
  'ahpr_pct',
  'ghpr',
  'ghpr_pct',
  'z_score',
  'z_probability',
  'lr_correlation',
  'lr_std_error',
  'margin_level',
  'total_trades',
  'total_deals',
  'profit_trades',
  'loss_trades',
  'short_trades',
  'long_trades',
  'balance_dd_abs',
  'balance_dd_max',
  'balance_dd_max_pct',
  'balance_dd_rel_pct',
  'balance_dd_rel_val',
  'equity_dd_abs',
  'equity_dd_max',
  'equity_dd_max_pct',
  'equity_dd_rel_pct',
  'equity_dd_rel_val',
] as const

function figureText(stats: ReportStats, key: string): string {
  const n = toCloudNumber(stats[key])
  return n === null ? '' : numberText(n)
}

export function reportContentHash(report: StoredReport): string {
  return sha256Hex(
    [
      report.platform,
      report.expert ?? '',
      report.symbol ?? '',
      report.date_from ?? '',
      report.date_to ?? '',
      figureText(report.stats, 'total_trades'),
      figureText(report.stats, 'total_net_profit'),
    ].join('|'),
  )
}

export function sourceType(report: StoredReport): 'mt4' | 'mt5' {
  return report.platform === 'mt4' ? 'mt4' : 'mt5'
}

function isRecord(value: unknown): value is Record<string, string> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export function backtestSettings(report: StoredReport): CloudBacktestSettings {
  return {
    ea_name: report.expert,
    broker: report.broker_server,
    timeframe: report.period,
    period_from: report.date_from,
    period_to: report.date_to,
    inputs: isRecord(report.stats.inputs) ? report.stats.inputs : null,
  }
}

function idOrNull(id: number | null | undefined): number | null {
  return typeof id === 'number' ? id : null
}

export function cloudDeal(d: Deal, balance = d.balance): CloudDeal {
  return {
    deal_num: idOrNull(d.dealId),
    symbol: d.symbol,
    type: d.type,
    direction: d.direction,
    volume: d.volume,
    price: d.price,
    order_num: idOrNull(d.orderId),
    commission: d.commission,
    swap: d.swap,
    profit: d.profit,
    balance,
    comment: d.comment,
    time: formatCloudTime(d.timeMs),
  }
}

// Winning trades of one side from its count and won percentage, when both are known.
function wonCount(count: number | null, pct: number | null): number | null {
  return count === null || pct === null ? null : roundHalfUp((count * pct) / 100)
}

function cloudResults(report: StoredReport): CloudResults {
  const results: CloudResults = {}
  for (const key of cloudResultKeys) results[key] = toCloudNumber(report.stats[key])
  if (results.initial_deposit === null) results.initial_deposit = report.deposit
  results.short_trades_won = wonCount(results.short_trades, toCloudNumber(report.stats.short_trades_won_pct))
  results.long_trades_won = wonCount(results.long_trades, toCloudNumber(report.stats.long_trades_won_pct))
  return results
}

// The deals are built in slices that give the page its turn: a long backtest never holds the page.
export async function buildBacktestUpload(report: StoredReport, deals: Deal[]): Promise<CloudBacktestUpload> {
  const slices = workSlices()
  const uploadDeals: CloudDeal[] = new Array(deals.length)
  for (let i = 0; i < deals.length; i++) {
    if (slices.due()) await slices.pause()
    uploadDeals[i] = cloudDeal(deals[i])
  }
  return {
    name: report.name,
    source_type: sourceType(report),
    content_hash: reportContentHash(report),
    settings: backtestSettings(report),
    results: cloudResults(report),
    deals: uploadDeals,
  }
}
