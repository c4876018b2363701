// The orders table of a MetaTrader 4 report: every closed order becomes an opening and a closing
// deal of its own ticket, at the volume the close closed. A partial close leaves the rest open under
// the ticket (the terminal prints it again as an order of a new ticket).
import { noteClose, type Mt4Balance } from './mt4Money'
import { parseReportNumber } from './reportNumbers'
import { parseReportTime } from './reportTime'
import type { Deal } from '../stats/records'

const CLOSING_KINDS = new Map<string, string | null>([
  ['close', null],
  ['close at stop', null],
  ['swap close', null],
  ['t/p', 'tp'],
  ['s/l', 'sl'],
  ['stop loss', null],
  ['take profit', null],
])

interface OpenOrder {
  timeMs: number
  kind: string
  price: number
  volume: number
}

// The order that the latest "swap close" closed: a "swap open" at the same time continues it.
interface SwapClose {
  timeMs: number
  kind: string
}

export interface OrdersState extends Mt4Balance {
  headerSeen: boolean
  open: Map<number, OpenOrder>
  closed: number
  swapClose: SwapClose | null
}

// `deposit`: the balance before the first close, null when the report gives none.
export function newOrdersState(deposit: number | null): OrdersState {
  return { headerSeen: false, open: new Map(), closed: 0, swapClose: null, before: deposit, closes: [] }
}

function isOrdersHeader(cells: string[], text: string): boolean {
  const lower = text.toLowerCase()
  return cells.length >= 4 && cells[0] === '#' && lower.includes('order') && lower.includes('type')
}

function leadingInteger(text: string): number {
  const m = /^[+-]?\d+/.exec(text.trim())
  return m ? parseInt(m[0], 10) + 0 : 0
}

function cell(cells: string[], position: number): string | undefined {
  return cells[position - 1]
}

// Reads one row; appends the deals of an order that it closes.
export function readMt4OrderRow(cells: string[], text: string, symbol: string | null, state: OrdersState, deals: Deal[]): void {
  if (!state.headerSeen) {
    state.headerSeen = isOrdersHeader(cells, text)
    return
  }
  if (cells.length < 4) return
  const timeText = cell(cells, 2) ?? ''
  const kind = (cell(cells, 3) ?? '').trim().toLowerCase()
  const order = leadingInteger(cell(cells, 4) ?? '')
  if (timeText === '' || order === 0 || kind === 'modify' || kind === 'cancel') return
  const timeMs = parseReportTime(timeText)
  if (timeMs === null) return
  const volume = parseReportNumber(cell(cells, 5) ?? '')
  const price = parseReportNumber(cell(cells, 6) ?? '')
  const resultText = (cell(cells, 9) ?? '').trim()
  const hasResult = resultText !== '' && resultText !== '-'
  const profit = hasResult ? parseReportNumber(resultText) : 0
  const balance = hasResult ? parseReportNumber((cell(cells, 10) ?? '').trim()) : 0

  if (kind === 'buy' || kind === 'sell') {
    state.open.set(order, { timeMs, kind, price, volume })
    return
  }
  if (kind === 'swap open') {
    const continued = state.swapClose?.timeMs === timeMs ? state.swapClose.kind : 'buy'
    state.open.set(order, { timeMs, kind: continued, price, volume })
    return
  }
  if (!CLOSING_KINDS.has(kind) || !hasResult) return
  state.closed += 1
  const k = state.closed
  const opened = state.open.get(order)
  const openType = opened?.kind ?? 'buy'
  if (kind === 'swap close') state.swapClose = { timeMs, kind: openType }
  const closeType = openType === 'buy' ? 'sell' : 'buy'
  const openId = 2 * k - 1
  const close: Deal = {
    seq: openId + 1,
    dealId: openId + 1,
    orderId: order,
    timeMs,
    symbol,
    type: closeType,
    direction: 'out',
    volume,
    price,
    commission: 0,
    swap: 0,
    profit,
    balance,
    comment: CLOSING_KINDS.get(kind) ?? null,
  }
  noteClose(close, resultText, profit, balance, state)
  deals.push(
    {
      seq: openId,
      dealId: openId,
      orderId: order,
      timeMs: opened?.timeMs ?? timeMs,
      symbol,
      type: openType,
      direction: 'in',
      volume: opened && !(volume > 0) ? opened.volume : volume,
      price: opened?.price ?? price,
      commission: 0,
      swap: 0,
      profit: 0,
      balance: 0,
      comment: null,
    },
    close,
  )
  if (opened && volume > 0 && opened.volume - volume > 1e-9) opened.volume = Number((opened.volume - volume).toFixed(8))
  else state.open.delete(order)
}
