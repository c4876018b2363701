import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { workSlices } from '../../src/kit/workSlices'
import { listStatsInSlices } from '../../src/stats/listStatsInSlices'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import { dealLists, deposits } from '../fixtures/dealLists'
import { deal } from '../fixtures/tradeFactory'

const everyStep = { due: () => true, pause: () => Promise.resolve() }

describe('listStatsInSlices', () => {
  it('measures any deal list as computeListStats does its trades', async () => {
    await fc.assert(
      fc.asyncProperty(dealLists, deposits, async (deals, deposit) => {
        expect(await listStatsInSlices(deals, deposit, everyStep)).toEqual(computeListStats(pairDeals(deals), deposit))
      }),
      { seed: 5502, numRuns: 400 },
    )
  })

  // one trade a day, every third a loss, closed out of their open order now and then
  const longRun = Array.from({ length: 6000 }, (_, k) => {
    const open = 1_704_067_200_000 + k * 86_400_000
    const close = open + ((k * 7919) % 5) * 3_600_000
    return [
      deal({ dealId: 2 * k + 1, orderId: 2 * k + 1, timeMs: open, direction: 'in', volume: 0.1 }),
      deal({ dealId: 2 * k + 2, orderId: 2 * k + 2, timeMs: close, type: 'sell', direction: 'out', volume: 0.1,
        commission: -0.35, profit: k % 3 === 0 ? -41.17 : 23.09 + (k % 11) }),
    ]
  }).flat()

  it.each([0, 10_000])('measures 6,000 trades in slices of the page clock to the same figures (deposit %i)', async (deposit) => {
    let pauses = 0
    let now = 0
    // every reading of the clock is 1 ms later
    const slices = workSlices(async () => void (pauses += 1), () => (now += 1), 8)
    expect(await listStatsInSlices(longRun, deposit, slices)).toEqual(computeListStats(pairDeals(longRun), deposit))
    expect(pauses).toBeGreaterThan(10)
  })

  it('gives zeros for a report without trades', async () => {
    expect(await listStatsInSlices([], 10_000, everyStep)).toEqual(computeListStats([], 10_000))
  })
})
