import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { workSlices, type WorkSlices } from '../../src/kit/workSlices'
import { pairDeals } from '../../src/stats/pairing'
import type { Deal } from '../../src/stats/records'
import { pairDealsInSlices } from '../../src/stats/pairingInSlices'
import { dealLists } from '../fixtures/dealLists'
import { hedgingHistories } from '../fixtures/hedgingHistory'
import { deal } from '../fixtures/tradeFactory'

// A pause before every deal and every trade.
function everyStep(): WorkSlices & { pauses: number } {
  const slices = { pauses: 0, due: () => true, pause: async () => void (slices.pauses += 1) }
  return slices
}

// A report of `count` deals: a deposit, then buys and sells on two symbols, up to three open at once,
// each deal wrapped so that every read of it is seen. `touched` holds the deals read since the last
// pause, `most` the most of them between two pauses.
function watchedReport(count: number) {
  const seen = { touched: new Set<Deal>(), most: 0 }
  const plain: Deal[] = [deal({ dealId: 1, orderId: 0, type: 'balance', direction: '', profit: 10000 })]
  for (let n = 2; plain.length < count; n++) {
    const k = Math.floor(n / 6)
    const symbol = k % 2 === 0 ? 'EURUSD' : 'XAUUSD'
    const step = n % 6
    const opening = step < 3
    const price = 1 + (opening ? step : 6 - step) / 1000
    const profit = opening ? 0 : Math.round((6 - step) * 100 - step) / 100
    plain.push(deal({ dealId: n, orderId: n, timeMs: n * 60000, symbol, type: opening ? 'buy' : 'sell', direction: opening ? 'in' : 'out', volume: 0.1, price, profit }))
  }
  const deals = plain.map((d) => new Proxy(d, { get: (target, key) => (seen.touched.add(d), Reflect.get(target, key)) }))
  const slices: WorkSlices = {
    due: () => true,
    pause: async () => {
      seen.most = Math.max(seen.most, seen.touched.size)
      seen.touched.clear()
    },
  }
  return { deals, slices, seen }
}

describe('pairDealsInSlices', () => {
  it('reads no more than a few thousand deals of a report of 160,000 between two turns of the page', async () => {
    const { deals, slices, seen } = watchedReport(160_000)
    const trades = await pairDealsInSlices(deals, slices)
    await slices.pause()
    expect(trades.length).toBeGreaterThan(70_000)
    expect(seen.most).toBeLessThanOrEqual(4096)
  }, 60_000)

  // The page's slices look at the clock only every so many steps: a clock that says the slice is
  // spent at every look ends each slice after the fewest steps it may run.
  it('reads no more than a few thousand deals between two turns of the page slices that look at the clock now and then', async () => {
    const { deals, slices, seen } = watchedReport(160_000)
    let now = 0
    const trades = await pairDealsInSlices(deals, workSlices(slices.pause, () => (now += 1000)))
    await slices.pause()
    expect(trades.length).toBeGreaterThan(70_000)
    expect(seen.most).toBeLessThanOrEqual(5000)
  }, 60_000)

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
    // two deals measured, two paired, one trade built
    expect(slices.pauses).toBe(5)
  })

  it('leaves the deal list as it was', async () => {
    const deals = [deal({ dealId: 2, timeMs: 2, type: 'sell', direction: 'out' }), deal({ dealId: 1, timeMs: 1 })]
    const copy = structuredClone(deals)
    await pairDealsInSlices(deals, everyStep())
    expect(deals).toEqual(copy)
  })
})
