// One deal row of a MetaTrader 5 report.
import { parseReportInteger, parseReportNumber } from './reportNumbers'
import { parseReportTime } from './reportTime'
import type { Deal } from '../stats/records'

const DEAL_TYPES = new Set(['buy', 'sell', 'balance'])
const DIRECTIONS = new Set(['in', 'out', 'in/out'])

// A Close By closes each of the two positions as an "out" deal does, with its own profit.
function dealDirection(text: string): string {
  if (text === 'out by') return 'out'
  return DIRECTIONS.has(text) ? text : ''
}

export function isDealsHeader(text: string): boolean {
  const lower = text.toLowerCase()
  return lower.includes('time') && lower.includes('direction')
}

// A deal when the row has 12 cells or more, a time first and a deal number other than 0; else null.
export function readDealRow(cells: string[], seq: number): Deal | null {
  if (cells.length < 12) return null
  const timeMs = parseReportTime(cells[0])
  if (timeMs === null) return null
  const dealId = parseReportInteger(cells[1])
  if (dealId === 0) return null
  const type = cells[3].trim().toLowerCase()
  const direction = cells[4].trim().toLowerCase()
  const slash = cells[5].indexOf('/')
  return {
    seq,
    dealId,
    orderId: parseReportInteger(cells[7]),
    timeMs,
    symbol: cells[2] || null,
    type: DEAL_TYPES.has(type) ? type : 'buy',
    direction: dealDirection(direction),
    volume: parseReportNumber(slash < 0 ? cells[5] : cells[5].slice(0, slash)),
    price: parseReportNumber(cells[6]),
    commission: parseReportNumber(cells[8]),
    swap: parseReportNumber(cells[9]),
    profit: parseReportNumber(cells[10]),
    balance: parseReportNumber(cells[11]),
    comment: cells.length > 12 && cells[12] ? cells[12] : null,
  }
}
