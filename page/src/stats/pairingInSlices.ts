// pairDeals in slices that give the page its turn: the same steps, so the trades are those
// pairDeals answers, for lists too long to pair in one piece.
import { legsTrade, pairingSteps } from './pairing'
import type { Deal, Trade } from './records'
import type { WorkSlices } from '../kit/workSlices'

export async function pairDealsInSlices(deals: readonly Deal[], slices: WorkSlices): Promise<Trade[]> {
  const steps = pairingSteps(deals)
  let step = steps.next()
  while (!step.done) {
    if (slices.due()) await slices.pause()
    step = steps.next()
  }
  const legs = step.value
  const trades: Trade[] = new Array(legs.length)
  for (let i = 0; i < legs.length; i++) {
    if (slices.due()) await slices.pause()
    trades[i] = legsTrade(legs[i])
  }
  return trades
}
