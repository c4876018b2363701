// Deals rows: the multi-row inserts of a report's deals and the rows read back as `Deal` records.
import type { Deal } from '../stats/records'
import type { SqlStatement, SqlValue } from './sqlService'

export const DEAL_COLUMNS = 15
export const DEALS_PER_STATEMENT = 60

const INSERT_DEALS =
  'INSERT INTO deals (report_id, seq, deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, ' +
  'commission, swap, profit, balance, comment) VALUES '

function pushDealValues(values: SqlValue[], reportId: number, d: Deal): void {
  values.push(
    reportId,
    d.seq ?? null,
    d.dealId,
    d.orderId,
    d.timeMs,
    d.symbol,
    d.type,
    d.direction,
    d.volume,
    d.price,
    d.commission,
    d.swap,
    d.profit,
    d.balance,
    d.comment,
  )
}

function rowGroup(index: number): string {
  const first = index * DEAL_COLUMNS + 1
  return `(${Array.from({ length: DEAL_COLUMNS }, (_, i) => `$${first + i}`).join(', ')})`
}

function insertText(count: number): string {
  return INSERT_DEALS + Array.from({ length: count }, (_, i) => rowGroup(i)).join(', ')
}

// One statement per slice of 60 deals, in the list's order; placeholders start at "$1" in each. The
// text of a full slice is built once: a large report has hundreds of them.
export function dealInserts(reportId: number, deals: Deal[]): SqlStatement[] {
  const statements: SqlStatement[] = []
  const fullSlice = insertText(DEALS_PER_STATEMENT)
  for (let start = 0; start < deals.length; start += DEALS_PER_STATEMENT) {
    const end = Math.min(start + DEALS_PER_STATEMENT, deals.length)
    const values: SqlValue[] = []
    for (let i = start; i < end; i++) pushDealValues(values, reportId, deals[i])
    statements.push({ query: end - start === DEALS_PER_STATEMENT ? fullSlice : insertText(end - start), values })
  }
  return statements
}

export const SELECT_DEALS =
  'SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, ' +
  'balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq'

export interface DealRow {
  deal_id: number
  order_id: number
  time_ms: number
  symbol: string | null
  deal_type: string
  direction: string
  volume: number
  price: number
  commission: number
  swap: number
  profit: number
  balance: number
  comment: string | null
}

export function dealFromRow(r: DealRow): Deal {
  return {
    dealId: r.deal_id,
    orderId: r.order_id,
    timeMs: r.time_ms,
    symbol: r.symbol,
    type: r.deal_type,
    direction: r.direction,
    volume: r.volume,
    price: r.price,
    commission: r.commission,
    swap: r.swap,
    profit: r.profit,
    balance: r.balance,
    comment: r.comment,
  }
}
