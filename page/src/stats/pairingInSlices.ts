// pairDeals in slices that give the page its turn: the same steps, so the trades are those
// pairDeals answers, for lists too long to pair in one piece.
import { legsTrade, pairingSteps } from './pairing'
import type { Deal, Trade } from './records'
import { runStepsInSlices, type WorkSlices } from '../kit/workSlices'

export async function pairDealsInSlices(deals: readonly Deal[], slices: WorkSlices): Promise<Trade[]> {
  const legs = await runStepsInSlices(pairingSteps(deals), slices)
  const trades: Trade[] = new Array(legs.length)
  for (let i = 0; i < legs.length; i++) {
    if (slices.due()) await slices.pause()
    trades[i] = legsTrade(legs[i])
  }
  return trades
}
