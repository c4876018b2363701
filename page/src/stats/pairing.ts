// Pairs opening and closing deals into closed trades, first in first out per symbol and type;
// a closing deal takes the queued opening deal of its own order id first when there is one.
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

function takeOpener(queue: Deal[] | undefined, orderId: number): Deal | undefined {
  if (!queue) return undefined
  const own = queue.findIndex((d) => d.orderId === orderId)
  return own > 0 ? queue.splice(own, 1)[0] : queue.shift()
}

export interface DealLegs {
  open: Deal
  close: Deal
}

// The opening and closing deal of every closed trade, in the order of the trades that pairDeals
// gives; a deal that closes with nothing to close is paired with itself.
export function pairDealLegs(deals: Deal[]): DealLegs[] {
  const sorted = [...deals].sort((a, b) => a.timeMs - b.timeMs || a.dealId - b.dealId)
  const queues = new Map<string, Deal[]>()
  const pairs: DealLegs[] = []
  for (const deal of sorted) {
    if (deal.type === 'balance' || !deal.direction) continue
    if (deal.direction === 'in') {
      const key = queueKey(deal.symbol, deal.type)
      const queue = queues.get(key)
      if (queue) queue.push(deal)
      else queues.set(key, [deal])
    } else if (deal.direction === 'in/out') {
      pairs.push({ open: deal, close: deal })
    } else if (deal.direction === 'out') {
      const opener = takeOpener(queues.get(queueKey(deal.symbol, oppositeType(deal.type))), deal.orderId)
      pairs.push({ open: opener ?? deal, close: deal })
    }
  }
  return pairs.sort((a, b) => a.open.timeMs - b.open.timeMs || a.open.dealId - b.open.dealId)
}

// Every deal's commission and swap count once: a deal that is both legs of its trade (a reversal,
// or a closing deal with nothing to close) pays them once.
export function legsTrade({ open, close }: DealLegs): Trade {
  return makeTrade(open, open === close ? { ...close, commission: 0, swap: 0 } : close)
}

export function pairDeals(deals: Deal[]): Trade[] {
  return pairDealLegs(deals).map(legsTrade)
}
