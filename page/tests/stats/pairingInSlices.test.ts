import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import type { WorkSlices } from '../../src/kit/workSlices'
import { pairDeals } from '../../src/stats/pairing'
import { pairDealsInSlices } from '../../src/stats/pairingInSlices'
import { dealLists } from '../fixtures/dealLists'
import { hedgingHistories } from '../fixtures/hedgingHistory'
import { deal } from '../fixtures/tradeFactory'

// A pause before every deal and every trade.
function everyStep(): WorkSlices & { pauses: number } {
  const slices = { pauses: 0, due: () => true, pause: async () => void (slices.pauses += 1) }
  return slices
}

describe('pairDealsInSlices', () => {
  it('pairs any deal list into the trades pairDeals gives', async () => {
    await fc.assert(
      fc.asyncProperty(dealLists, async (deals) => {
        expect(await pairDealsInSlices(deals, everyStep())).toEqual(pairDeals(deals))
      }),
      { seed: 5501, numRuns: 300 },
    )
  })

  it('pairs hedging histories into the trades pairDeals gives, taking the same legs', async () => {
    await fc.assert(
      fc.asyncProperty(hedgingHistories, async (deals) => {
        expect(await pairDealsInSlices(deals, everyStep())).toEqual(pairDeals(deals))
      }),
      { seed: 6202, numRuns: 200 },
    )
  })

  it('gives the page its turn between deals and between trades', async () => {
    const deals = [
      deal({ dealId: 1, timeMs: 1, direction: 'in' }),
      deal({ dealId: 2, timeMs: 2, type: 'sell', direction: 'out', profit: 5 }),
    ]
    const slices = everyStep()
    const trades = await pairDealsInSlices(deals, slices)
    expect(trades.map((t) => [t.ticket, t.profit])).toEqual([[1, 5]])
    expect(slices.pauses).toBe(3)
  })

  it('leaves the deal list as it was', async () => {
    const deals = [deal({ dealId: 2, timeMs: 2, type: 'sell', direction: 'out' }), deal({ dealId: 1, timeMs: 1 })]
    const copy = structuredClone(deals)
    await pairDealsInSlices(deals, everyStep())
    expect(deals).toEqual(copy)
  })
})
