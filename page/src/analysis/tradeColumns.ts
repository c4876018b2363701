// The trades table's 18 columns: what each sorts by, its cell text and style, and the user's choice
// of visible columns kept in local storage.
import { formatDuration, formatFixed, formatUtcMinute, moneyHeading, shortestDecimalText, type FigureClass } from '../kit/figureFormat'
import { parseJsonList } from '../db/jsonText'
import { readStored, writeStored } from '../kit/localStore'
import type { SortField, TradeRow } from './tradeRows'

export type TradeColumnKey =
  | 'idx'
  | 'ticket'
  | 'type'
  | 'symbol'
  | 'volume'
  | 'openTime'
  | 'openPrice'
  | 'closeTime'
  | 'closePrice'
  | 'duration'
  | 'commission'
  | 'swap'
  | 'pl'
  | 'pips'
  | 'plPct'
  | 'balance'
  | 'comment'
  | 'closeComment'

export interface TradeColumn {
  key: TradeColumnKey
  sort: SortField
  // type and symbol use the proportional font, every other column the monospaced one
  mono: boolean
}

function col(key: TradeColumnKey, sort: SortField, mono = true): TradeColumn {
  return { key, sort, mono }
}

export const tradeColumns: readonly TradeColumn[] = Object.freeze([
  col('idx', 'idx'),
  col('ticket', 'ticket'),
  col('type', 'type', false),
  col('symbol', 'symbol', false),
  col('volume', 'volume'),
  col('openTime', 'openTimeMs'),
  col('openPrice', 'openPrice'),
  col('closeTime', 'closeTimeMs'),
  col('closePrice', 'closePrice'),
  col('duration', 'durationMs'),
  col('commission', 'commission'),
  col('swap', 'swap'),
  col('pl', 'pl'),
  col('pips', 'pips'),
  col('plPct', 'plPct'),
  col('balance', 'balance'),
  col('comment', 'comment'),
  col('closeComment', 'closeComment'),
])

export const defaultTradeColumns: readonly TradeColumnKey[] = Object.freeze([
  'idx',
  'type',
  'volume',
  'openTime',
  'openPrice',
  'closeTime',
  'closePrice',
  'pl',
  'pips',
  'plPct',
  'comment',
])

export function formatTradeCell(key: TradeColumnKey, r: TradeRow): string {
  switch (key) {
    case 'type':
      return r.type === 'buy' ? 'Long' : r.type === 'sell' ? 'Short' : r.type
    case 'symbol':
    case 'comment':
    case 'closeComment':
      return r[key]
    case 'idx':
    case 'ticket':
      return String(r[key])
    case 'openTime':
      return formatUtcMinute(r.openTimeMs)
    case 'closeTime':
      return formatUtcMinute(r.closeTimeMs)
    case 'openPrice':
    case 'closePrice':
      return shortestDecimalText(r[key])
    case 'duration':
      return formatDuration(r.durationMs)
    case 'pips':
      return formatFixed(r.pips, 1)
    case 'plPct':
      return `${formatFixed(r.plPct, 2)} %`
    default:
      return formatFixed(r[key], 2)
  }
}

// A column's heading, its money named in the account's currency ("P&L €").
export function tradeColumnTitle(key: TradeColumnKey, t: (key: string) => string, currency?: string | null): string {
  return moneyHeading(t(`trades.cols.${key}`), currency)
}

export type CellClass = FigureClass | 'bold' | 'muted' | 'note'

function plClass(r: TradeRow): FigureClass {
  return r.pl >= 0 ? 'pos' : 'neg'
}

export function tradeCellClass(key: TradeColumnKey, r: TradeRow): CellClass {
  switch (key) {
    case 'idx':
      return 'bold'
    case 'type':
      return r.type === 'buy' ? 'pos' : r.type === 'sell' ? 'neg' : ''
    case 'openTime':
    case 'closeTime':
      return 'muted'
    case 'pl':
    case 'pips':
    case 'plPct':
      return plClass(r)
    case 'comment':
    case 'closeComment':
      return 'note'
    default:
      return ''
  }
}

export const COLUMNS_KEY = 'lrv.trades.columns.v2'

const known = new Set<string>(tradeColumns.map((c) => c.key))

// A stored non-empty list keeps its known keys (possibly none); anything else gives the defaults.
export function parseColumnChoice(text: string | null): TradeColumnKey[] {
  const value = parseJsonList(text)
  if (value === null || value.length === 0) return [...defaultTradeColumns]
  return value.filter((k): k is TradeColumnKey => typeof k === 'string' && known.has(k))
}

export function loadColumnChoice(): TradeColumnKey[] {
  return parseColumnChoice(readStored(COLUMNS_KEY))
}

export function saveColumnChoice(keys: readonly TradeColumnKey[]): void {
  writeStored(COLUMNS_KEY, JSON.stringify(keys))
}

// A visible column goes; a hidden one joins the others in display order.
export function toggleColumn(visible: readonly TradeColumnKey[], key: TradeColumnKey): TradeColumnKey[] {
  if (visible.includes(key)) return visible.filter((k) => k !== key)
  return tradeColumns.map((c) => c.key).filter((k) => k === key || visible.includes(k))
}

// The visible columns in display order, whatever the order of the choice.
export function shownColumns(visible: readonly TradeColumnKey[]): TradeColumn[] {
  return tradeColumns.filter((c) => visible.includes(c.key))
}

// The words a screen reader reads for a column: its heading, or where that is a sign only ("#"),
// the heading as the trades' count it numbers.
export function spokenColumnName(heading: string, trades: (n: string) => string): string {
  return /\p{L}/u.test(heading) ? heading : trades(heading)
}
