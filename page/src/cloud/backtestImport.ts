// A downloaded cloud backtest turned back into a report. Every deal is read before anything is
// stored: a deal of a shape the database cannot hold fails the whole import.
import type { ParsedReport, ReportStats } from '../reports/reportRecords'
import type { Deal } from '../stats/records'
import { cloudResultKeys } from './backtestUpload'
import type { CloudBacktest } from './cloudRecords'
import { isWholeNumber, parseCloudTime, toCloudNumber } from './cloudValues'

const AMOUNTS = ['volume', 'price', 'commission', 'swap', 'profit', 'balance'] as const

function recordOf(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null
}

// The expert's inputs: the text values of a plain object.
function inputsOf(value: unknown): Record<string, string> {
  const inputs: Record<string, string> = {}
  for (const [name, v] of Object.entries(recordOf(value))) if (typeof v === 'string') inputs[name] = v
  return inputs
}

function symbolsOf(value: unknown): string | null {
  const symbols = Array.isArray(value) ? value.filter((s): s is string => typeof s === 'string' && s !== '') : []
  return symbols.length ? symbols.join(', ') : null
}

function wonPct(won: number | null, count: number | null): number | null {
  return won !== null && count !== null && count > 0 ? (won / count) * 100 : null
}

function dealId(value: unknown): number | null {
  if (value === null || value === undefined) return 0
  return isWholeNumber(value) ? value : null
}

// A missing amount reads as 0; one that is there must read as a number.
function amountOf(value: unknown): number | null {
  if (value === null || value === undefined) return 0
  return toCloudNumber(value)
}

// A cloud deal as a Deal: an unreadable time reads as 0, the type and direction are kept as they
// came; null when a part has a shape that the deal rows cannot hold.
function readDeal(value: unknown, seq: number): Deal | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const d = value as Record<string, unknown>
  const id = dealId(d.deal_num)
  const orderId = dealId(d.order_num)
  if (id === null || orderId === null) return null
  const direction = d.direction ?? ''
  if (typeof d.type !== 'string' || typeof direction !== 'string') return null
  if (![d.symbol, d.comment].every((v) => v === null || v === undefined || typeof v === 'string')) return null
  const amounts = AMOUNTS.map((key) => amountOf(d[key]))
  if (amounts.some((n) => n === null)) return null
  const [volume, price, commission, swap, profit, balance] = amounts as number[]
  return {
    seq,
    dealId: id,
    orderId,
    timeMs: parseCloudTime(d.time),
    symbol: textOrNull(d.symbol),
    type: d.type,
    direction,
    volume,
    price,
    commission,
    swap,
    profit,
    balance,
    comment: textOrNull(d.comment),
  }
}

export function cloudBacktestToParsed(cloud: CloudBacktest): ParsedReport {
  const results = recordOf(cloud.results)
  const settings = recordOf(cloud.settings)
  const stats: ReportStats = {}
  for (const key of cloudResultKeys) stats[key] = toCloudNumber(results[key])
  const shortPct = wonPct(toCloudNumber(results.short_trades_won), stats.short_trades as number | null)
  const longPct = wonPct(toCloudNumber(results.long_trades_won), stats.long_trades as number | null)
  if (shortPct !== null) stats.short_trades_won_pct = shortPct
  if (longPct !== null) stats.long_trades_won_pct = longPct

  if (!Array.isArray(cloud.deals)) throw new Error(`cloud backtest #${cloud.cloud_id}: the deals are not a list`)
  const deals = cloud.deals.map((value, i) => {
    const deal = readDeal(value, i)
    if (!deal) throw new Error(`cloud backtest #${cloud.cloud_id}: deal ${i + 1} is not readable`)
    return deal
  })

  return {
    ok: true,
    errors: [],
    meta: {
      platform: cloud.source_type === 'mt4' ? 'mt4' : 'mt5',
      broker: textOrNull(settings.broker),
      expert: textOrNull(settings.ea_name),
      symbol: symbolsOf(settings.symbols),
      timeframe: textOrNull(settings.timeframe),
      dateFrom: textOrNull(settings.period_from),
      dateTo: textOrNull(settings.period_to),
      deposit: stats.initial_deposit as number | null,
      currency: null,
      inputs: inputsOf(settings.inputs),
    },
    stats,
    deals,
  }
}
