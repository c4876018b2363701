// pairDeals in slices that give the page its turn: the same walk over the same queues, so the
// trades are those pairDeals answers, for lists too long to pair in one piece. The walk repeats
// pairDealLegs's step by step; a change to one is made in both (a property test compares them).
import { closeLegs, legsTrade, units, type DealLegs, type OpenLeg } from './pairing'
import type { Deal, Trade } from './records'
import type { WorkSlices } from '../kit/workSlices'

async function pairDealLegsInSlices(deals: Deal[], slices: WorkSlices): Promise<DealLegs[]> {
  const sorted = [...deals].sort((a, b) => a.timeMs - b.timeMs || a.dealId - b.dealId)
  const queues = new Map<string, OpenLeg[]>()
  const queueOf = (symbol: string | null, type: string): OpenLeg[] => {
    const key = `${symbol || 'UNKNOWN'}\u0000${type}`
    let queue = queues.get(key)
    if (!queue) queues.set(key, (queue = []))
    return queue
  }
  const pairs: DealLegs[] = []
  for (const deal of sorted) {
    if (slices.due()) await slices.pause()
    if (deal.type === 'balance' || !deal.direction) continue
    if (deal.direction === 'in') {
      queueOf(deal.symbol, deal.type).push({ deal, left: units(deal.volume), carriesCosts: true, ticketFree: true })
      continue
    }
    if (deal.direction !== 'out' && deal.direction !== 'in/out') continue
    const opposite = queueOf(deal.symbol, deal.type === 'buy' ? 'sell' : 'buy')
    if (opposite.length === 0) {
      pairs.push({ open: deal, close: deal, ticket: deal.dealId, volume: deal.volume, costs: [] })
      continue
    }
    const size = units(deal.volume)
    const reversal = deal.direction === 'in/out'
    const open = opposite.reduce((sum, leg) => sum + leg.left, 0)
    const wanted = reversal && size > 0 ? Math.min(size, open) : reversal ? open : size
    const [legs, closed] = closeLegs(opposite, deal, wanted)
    pairs.push(legs)
    const rest = reversal ? size - closed : 0
    if (rest > 0) {
      const ticketFree = legs.ticket !== deal.dealId
      queueOf(deal.symbol, deal.type).push({ deal, left: rest, carriesCosts: false, ticketFree })
    }
  }
  return pairs.sort((a, b) => a.open.timeMs - b.open.timeMs || a.ticket - b.ticket)
}

export async function pairDealsInSlices(deals: Deal[], slices: WorkSlices): Promise<Trade[]> {
  const legs = await pairDealLegsInSlices(deals, slices)
  const trades: Trade[] = new Array(legs.length)
  for (let i = 0; i < legs.length; i++) {
    if (slices.due()) await slices.pause()
    trades[i] = legsTrade(legs[i])
  }
  return trades
}
