// Pairs opening and closing deals into closed trades per symbol and type, matching volumes. A
// closing deal takes the open leg whose open price explains its profit (several positions of one
// side at once); where the profit cannot tell, the leg of its own order id, else the oldest. Every
// deal's profit, commission and swap lands in exactly one trade.
import { contractValues, impliedValue, profitMiss } from './legChoice'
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

// The volume a trade closed of one opening deal.
export interface DealPart {
  deal: Deal
  volume: number
}

// One closed trade: its first opening deal, its closing deal, its ticket, the volume it closed, the
// part of each opening deal it closed, and the opening deals whose commission and swap it carries
// (each opening deal's go to the first trade that closes any of it).
export interface DealLegs {
  open: Deal
  close: Deal
  ticket: number
  volume: number
  parts: DealPart[]
  costs: Deal[]
}

// Volumes are matched in whole hundred-millionths of a lot.
export const UNITS = 1e8

export function units(volume: number): number {
  return Number.isFinite(volume) && volume > 0 ? Math.round(volume * UNITS) : 0
}

export interface OpenLeg {
  deal: Deal
  left: number
  carriesCosts: boolean
  ticketFree: boolean
}

function queueKey(symbol: string | null, type: string): string {
  return `${symbol || 'UNKNOWN'}\u0000${type}`
}

function oppositeType(type: string): string {
  return type === 'buy' ? 'sell' : 'buy'
}

function openUnits(queue: readonly OpenLeg[]): number {
  return queue.reduce((sum, leg) => sum + leg.left, 0)
}

// The leg that holds the close's volume and whose open price explains its profit best with the
// symbol's contract value; the oldest of equally good ones; -1 when none does.
function explainingLeg(queue: readonly OpenLeg[], close: Deal, wanted: number, value: number | undefined): number {
  if (value === undefined) return -1
  let best = -1
  let bestMiss = Infinity
  for (let i = 0; i < queue.length; i++) {
    const leg = queue[i]
    if (leg.left < wanted) continue
    const miss = profitMiss(leg.deal.type, leg.deal.price, close, value)
    if (miss !== null && miss < bestMiss) [best, bestMiss] = [i, miss]
  }
  return best
}

// Closes `wanted` units of the queue (the first leg whole when `wanted` is 0), starting at leg
// `start`, then the deal's own order, then oldest first; at least one leg is touched. Answers the
// trade and the units it closed.
function closeLegs(queue: OpenLeg[], close: Deal, wanted: number, start: number): [DealLegs, number] {
  const touched: OpenLeg[] = []
  const parts: DealPart[] = []
  let closed = 0
  while (queue.length > 0 && (touched.length === 0 || closed < wanted)) {
    const own = touched.length === 0 && start >= 0 ? start : queue.findIndex((leg) => leg.deal.orderId === close.orderId)
    const at = own > 0 ? own : 0
    const leg = queue[at]
    const part = wanted > 0 ? Math.min(leg.left, wanted - closed) : leg.left
    leg.left -= part
    closed += part
    touched.push(leg)
    parts.push({ deal: leg.deal, volume: part / UNITS })
    if (leg.left <= 0) queue.splice(at, 1)
  }
  const first = touched[0]
  const ticket = first.ticketFree ? first.deal.dealId : close.dealId
  first.ticketFree = false
  const costs = touched.filter((leg) => leg.carriesCosts).map((leg) => leg.deal)
  for (const leg of touched) leg.carriesCosts = false
  return [{ open: first.deal, close, ticket, volume: closed / UNITS, parts, costs }, closed]
}

function alone(deal: Deal): DealLegs {
  return { open: deal, close: deal, ticket: deal.dealId, volume: deal.volume, parts: [], costs: [] }
}

// A walk over deals in time order: the open legs per symbol and side, the contract value per
// symbol, and the trades so far.
export interface PairWalk {
  queues: Map<string, OpenLeg[]>
  values: Map<string, number>
  pairs: DealLegs[]
}

export function startPairWalk(deals: Deal[]): [PairWalk, Deal[]] {
  const sorted = [...deals].sort((a, b) => a.timeMs - b.timeMs || a.dealId - b.dealId)
  return [{ queues: new Map(), values: contractValues(sorted, units), pairs: [] }, sorted]
}

// The leg an "out" deal closes first. A leg that explains the profit moves the symbol's contract
// value to its own, so that a drifting conversion rate is followed; a lone leg gives a symbol
// without one its value.
function chooseLeg(walk: PairWalk, queue: readonly OpenLeg[], deal: Deal, wanted: number): number {
  const symbol = deal.symbol || 'UNKNOWN'
  const at = explainingLeg(queue, deal, wanted, walk.values.get(symbol))
  const leg = queue[at] ?? (queue.length === 1 && !walk.values.has(symbol) ? queue[0] : undefined)
  const value = leg && impliedValue(leg.deal.type, leg.deal.price, deal)
  if (value) walk.values.set(symbol, value)
  return at
}

function queueOf(walk: PairWalk, symbol: string | null, type: string): OpenLeg[] {
  const key = queueKey(symbol, type)
  let queue = walk.queues.get(key)
  if (!queue) walk.queues.set(key, (queue = []))
  return queue
}

// One deal of the walk. An "out" deal with nothing to close is a trade by itself. An "in/out"
// deal closes the open opposite volume, up to its own, and opens the rest as a new position:
// all of it when nothing is open.
export function pairStep(walk: PairWalk, deal: Deal): void {
  if (deal.type === 'balance' || !deal.direction) return
  const reversal = deal.direction === 'in/out'
  const opposite = queueOf(walk, deal.symbol, oppositeType(deal.type))
  if (deal.direction === 'in' || (reversal && opposite.length === 0)) {
    queueOf(walk, deal.symbol, deal.type).push({ deal, left: units(deal.volume), carriesCosts: true, ticketFree: true })
    return
  }
  if (deal.direction !== 'out' && !reversal) return
  if (opposite.length === 0) {
    walk.pairs.push(alone(deal))
    return
  }
  const size = units(deal.volume)
  const open = openUnits(opposite)
  const wanted = reversal && size > 0 ? Math.min(size, open) : reversal ? open : size
  const first = reversal ? -1 : chooseLeg(walk, opposite, deal, wanted)
  const [legs, closed] = closeLegs(opposite, deal, wanted, first)
  walk.pairs.push(legs)
  const rest = reversal ? size - closed : 0
  if (rest > 0) {
    const ticketFree = legs.ticket !== deal.dealId
    queueOf(walk, deal.symbol, deal.type).push({ deal, left: rest, carriesCosts: false, ticketFree })
  }
}

// The walk's trades in the order of the trades that pairDeals gives.
export function endPairWalk(walk: PairWalk): DealLegs[] {
  return walk.pairs.sort((a, b) => a.open.timeMs - b.open.timeMs || a.ticket - b.ticket)
}

// The legs of every closed trade, in the order of the trades that pairDeals gives.
export function pairDealLegs(deals: Deal[]): DealLegs[] {
  const [walk, sorted] = startPairWalk(deals)
  for (const deal of sorted) pairStep(walk, deal)
  return endPairWalk(walk)
}

export function legsTrade(legs: DealLegs): Trade {
  const carried = (pick: (deal: Deal) => number) => legs.costs.reduce((sum, deal) => sum + pick(deal), 0)
  const open = {
    ...legs.open,
    dealId: legs.ticket,
    volume: legs.volume,
    commission: carried((d) => d.commission),
    swap: carried((d) => d.swap),
  }
  return makeTrade(open, legs.close)
}

export function pairDeals(deals: Deal[]): Trade[] {
  return pairDealLegs(deals).map(legsTrade)
}
