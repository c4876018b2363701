// Pairs opening and closing deals into closed trades per symbol and type, matching volumes. A
// closing deal takes the open leg whose open price explains its profit (several positions of one
// side at once), else the one that explains it clearly best; where the profit cannot tell, the leg
// of its own order id, else the oldest. A closing deal of no volume closes nothing. A
// MetaTrader 4 list, whose every order is an opening deal followed by its own closing deal, pairs
// by that order alone. Every deal's profit, commission and swap lands in exactly one trade. The
// work runs in steps, none of which grows with the list, so that it can give the page its turn.
import { measureStep, newContractVotes, profitMiss, relativeMiss, valueNear, widenVotes, type ContractVotes, type ValueRange } from './legChoice'
import type { Deal, Trade } from './records'
import { addMoney, centsOf, fromCents } from './rounding'
import { runSteps, sortSteps } from './sortSteps'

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
    commission: addMoney(open.commission, close.commission),
    swap: addMoney(open.swap, close.swap),
    profit: addMoney(close.profit, open.commission, close.commission, open.swap, close.swap),
    profitRaw: close.profit,
    commentOpen: open.comment,
    commentClose: close.comment,
    closeSeq: close.dealId,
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

// The leg that holds the close's volume and whose profit predicted with the contract value lies
// nearest the close's own; of equally near ones a leg of the close's very volume, else the oldest;
// -1 when none lies within a cent.
function explainingLeg(queue: readonly OpenLeg[], close: Deal, wanted: number, value: ValueRange): number {
  let best = -1
  let bestMiss = Infinity
  let bestWhole = false
  for (let i = 0; i < queue.length; i++) {
    const leg = queue[i]
    if (leg.left < wanted) continue
    const miss = profitMiss(leg.deal.type, leg.deal.price, close, value)
    if (miss === null) continue
    const whole = leg.left === wanted
    if (miss < bestMiss - 1e-9 || (miss < bestMiss + 1e-9 && whole && !bestWhole)) [best, bestMiss, bestWhole] = [i, miss, whole]
  }
  return best
}

// Closes `wanted` units of the queue, starting at leg `start`, then the deal's own order, then
// oldest first; at least one leg is touched. Answers the trade and the units it closed.
function closeLegs(queue: OpenLeg[], close: Deal, wanted: number, start: number): [DealLegs, number] {
  const touched: OpenLeg[] = []
  const parts: DealPart[] = []
  let closed = 0
  while (queue.length > 0 && (touched.length === 0 || closed < wanted)) {
    const own = touched.length === 0 && start >= 0 ? start : queue.findIndex((leg) => leg.deal.orderId === close.orderId)
    const at = own > 0 ? own : 0
    const leg = queue[at]
    const part = Math.min(leg.left, wanted - closed)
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

// A walk over deals in time order: the open legs per symbol and side, the contract values'
// votes, whether they are widened yet, whether the list pairs by order tickets, and the trades so
// far.
export interface PairWalk {
  queues: Map<string, OpenLeg[]>
  votes: ContractVotes
  widened: boolean
  tickets: boolean
  pairs: DealLegs[]
}

const byTime = (a: Deal, b: Deal) => a.timeMs - b.timeMs || a.dealId - b.dealId
const byOpen = (a: DealLegs, b: DealLegs) => a.open.timeMs - b.open.timeMs || a.ticket - b.ticket

// One deal of a list that may pair by tickets: an opening deal waits for its close, which must be
// the next deal id, of the same order and the other side; anything else ends the reading.
function ticketStep(waiting: Map<number, Deal>, deal: Deal): boolean {
  if (deal.direction === 'in') {
    waiting.set(deal.dealId, deal)
    return true
  }
  if (deal.direction !== 'out') return false
  const open = waiting.get(deal.dealId - 1)
  if (!open || open.orderId !== deal.orderId || open.type === deal.type) return false
  waiting.delete(deal.dealId - 1)
  return true
}

// The walk's start over the time-ordered deals: the contract values' votes and the ticket reading.
function* measureSteps(sorted: readonly Deal[]): Generator<void, PairWalk, void> {
  const votes = newContractVotes(sorted.length)
  const waiting = new Map<number, Deal>()
  let tickets = sorted.length > 0
  for (let i = 0; i < sorted.length; i++) {
    const deal = sorted[i]
    if (tickets) tickets = ticketStep(waiting, deal)
    measureStep(votes, deal, i, units(deal.volume))
    yield
  }
  return { queues: new Map(), votes, widened: false, tickets: tickets && waiting.size === 0, pairs: [] }
}

// Whether the deal, paired next, chooses among open legs by the contract value: an "out" deal of
// some volume, with more than one leg open against it, in a list not paired by tickets.
function choosesByValue(walk: PairWalk, deal: Deal): boolean {
  if (walk.tickets || deal.type === 'balance' || deal.direction !== 'out' || units(deal.volume) === 0) return false
  return (walk.queues.get(queueKey(deal.symbol, oppositeType(deal.type)))?.length ?? 0) > 1
}

// How many times as far as the nearest the other legs must lie for the nearest to be told apart.
const CLEARLY = 3

// Where no leg lies within a cent: the leg that needs the value nearest the estimate, relative to
// it, when the others need one several times as far; else, of the legs no nearer than that to
// each other, one of the close's very volume, else the oldest; -1 when that is every leg.
function nearestLeg(queue: readonly OpenLeg[], close: Deal, wanted: number, value: ValueRange): number {
  const misses = queue.map((leg) => (leg.left < wanted ? Infinity : relativeMiss(leg.deal.type, leg.deal.price, close, value)))
  const best = misses.reduce((a, b) => Math.min(a, b), Infinity)
  if (!Number.isFinite(best)) return -1
  const near = misses.flatMap((miss, i) => (miss <= best * CLEARLY ? [i] : []))
  if (near.length === queue.length) return -1
  return near.find((i) => queue[i].left === wanted) ?? near[0]
}

// The leg an "out" deal closes first: by its own ticket in a MetaTrader 4 list, else the leg its
// profit explains with the contract value near it, else the one it explains best.
function chooseLeg(walk: PairWalk, queue: readonly OpenLeg[], deal: Deal, at: number, wanted: number): number {
  if (walk.tickets) return queue.findIndex((leg) => leg.deal.dealId === deal.dealId - 1)
  // one leg open leaves nothing to choose
  if (queue.length === 1) return -1
  const value = valueNear(walk.votes, deal, at)
  const explained = value ? explainingLeg(queue, deal, wanted, value) : -1
  if (explained >= 0) return explained
  const estimate = value ?? valueNear(walk.votes, deal, at, true)
  return estimate ? nearestLeg(queue, deal, wanted, estimate) : -1
}

function queueOf(walk: PairWalk, symbol: string | null, type: string): OpenLeg[] {
  const key = queueKey(symbol, type)
  let queue = walk.queues.get(key)
  if (!queue) walk.queues.set(key, (queue = []))
  return queue
}

// One deal of the walk. An "out" deal with nothing to close, or of no volume, is a trade by itself;
// in a list paired by tickets a close whose volume reads as none closes its own order whole.
// An "in/out" deal closes the open opposite volume, up to its own, and opens the rest as a new
// position: all of it when nothing is open.
function pairStep(walk: PairWalk, deal: Deal, at: number): void {
  if (deal.type === 'balance' || !deal.direction) return
  const reversal = deal.direction === 'in/out'
  const opposite = queueOf(walk, deal.symbol, oppositeType(deal.type))
  if (deal.direction === 'in' || (reversal && opposite.length === 0)) {
    queueOf(walk, deal.symbol, deal.type).push({ deal, left: units(deal.volume), carriesCosts: true, ticketFree: true })
    return
  }
  if (deal.direction !== 'out' && !reversal) return
  const size = units(deal.volume)
  const ticketed = walk.tickets && size === 0 ? chooseLeg(walk, opposite, deal, at, 0) : -1
  if (opposite.length === 0 || (size === 0 && ticketed < 0)) {
    walk.pairs.push(alone(deal))
    return
  }
  const wanted = size > 0 ? Math.min(size, openUnits(opposite)) : opposite[ticketed].left
  const first = ticketed >= 0 ? ticketed : reversal ? -1 : chooseLeg(walk, opposite, deal, at, wanted)
  const [legs, closed] = closeLegs(opposite, deal, wanted, first)
  walk.pairs.push(legs)
  const rest = reversal ? size - closed : 0
  if (rest > 0) {
    const ticketFree = legs.ticket !== deal.dealId
    queueOf(walk, deal.symbol, deal.type).push({ deal, left: rest, carriesCosts: false, ticketFree })
  }
}

// The whole pairing in steps: the sort, the votes, one step per deal, and the trades' sort. The
// votes are widened, each as wide as its neighbours' figures make it, before the first deal that
// chooses a leg by them; a list where no deal has a choice needs them not. Widening reads only the
// votes as measured, so its results are the same whenever it runs.
export function* pairingSteps(deals: readonly Deal[]): Generator<void, DealLegs[], void> {
  const sorted = yield* sortSteps(deals, byTime)
  const walk = yield* measureSteps(sorted)
  for (let i = 0; i < sorted.length; i++) {
    if (!walk.widened && choosesByValue(walk, sorted[i])) {
      yield* widenVotes(walk.votes)
      walk.widened = true
    }
    pairStep(walk, sorted[i], i)
    yield
  }
  return yield* sortSteps(walk.pairs, byOpen)
}

// The legs of every closed trade, in the order of the trades that pairDeals gives.
export function pairDealLegs(deals: readonly Deal[]): DealLegs[] {
  return runSteps(pairingSteps(deals))
}

export function legsTrade(legs: DealLegs): Trade {
  const carried = (pick: (deal: Deal) => number) => fromCents(legs.costs.reduce((sum, deal) => sum + centsOf(pick(deal)), 0))
  const open = {
    ...legs.open,
    dealId: legs.ticket,
    volume: legs.volume,
    commission: carried((d) => d.commission),
    swap: carried((d) => d.swap),
  }
  return makeTrade(open, legs.close)
}

export function pairDeals(deals: readonly Deal[]): Trade[] {
  return pairDealLegs(deals).map(legsTrade)
}
