// pairDeals in slices that give the page its turn: the same steps over the same walk, so the
// trades are those pairDeals answers, for lists too long to pair in one piece.
import { endPairWalk, legsTrade, pairStep, startPairWalk } from './pairing'
import type { Deal, Trade } from './records'
import type { WorkSlices } from '../kit/workSlices'

export async function pairDealsInSlices(deals: Deal[], slices: WorkSlices): Promise<Trade[]> {
  const [walk, sorted] = startPairWalk(deals)
  for (const deal of sorted) {
    if (slices.due()) await slices.pause()
    pairStep(walk, deal)
  }
  const legs = endPairWalk(walk)
  const trades: Trade[] = new Array(legs.length)
  for (let i = 0; i < legs.length; i++) {
    if (slices.due()) await slices.pause()
    trades[i] = legsTrade(legs[i])
  }
  return trades
}
