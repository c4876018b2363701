// Pairs opening and closing deals into closed trades, first in first out per symbol and type.
import type { Deal, Trade } from './records'

export function makeTrade(open: Deal, close: Deal): Trade {
  return {
    ticket: open.dealId,
    symbol: open.symbol ?? close.symbol ?? 'UNKNOWN',
    type: open.type,
    openTimeMs: open.timeMs,
    openPrice: open.price,
    closeTimeMs: close.timeMs,
    closePrice: close.price,
    volume: open.volume > 0 ? open.volume : close.volume,
    commission: open.commission + close.commission,
    swap: open.swap + close.swap,
    profit: close.profit + open.commission + close.commission + open.swap + close.swap,
    profitRaw: close.profit,
    commentOpen: open.comment,
    commentClose: close.comment,
  }
}

function queueKey(symbol: string | null, type: string): string {
  return `${symbol || 'UNKNOWN'}\u0000${type}`
}

function oppositeType(type: string): string {
  return type === 'buy' ? 'sell' : 'buy'
}

export function pairDeals(deals: Deal[]): Trade[] {
  const sorted = [...deals].sort((a, b) => a.timeMs - b.timeMs || a.dealId - b.dealId)
  const queues = new Map<string, Deal[]>()
  const trades: Trade[] = []
  for (const deal of sorted) {
    if (deal.type === 'balance' || !deal.direction) continue
    if (deal.direction === 'in') {
      const key = queueKey(deal.symbol, deal.type)
      const queue = queues.get(key)
      if (queue) queue.push(deal)
      else queues.set(key, [deal])
    } else if (deal.direction === 'in/out') {
      // A reversal is both legs of its own trade, but its commission and swap are paid once.
      trades.push(makeTrade(deal, { ...deal, commission: 0, swap: 0 }))
    } else if (deal.direction === 'out') {
      const opener = queues.get(queueKey(deal.symbol, oppositeType(deal.type)))?.shift()
      trades.push(opener ? makeTrade(opener, deal) : makeTrade(deal, deal))
    }
  }
  return trades.sort((a, b) => a.openTimeMs - b.openTimeMs || a.ticket - b.ticket)
}
