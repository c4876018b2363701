import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { workSlices, type WorkSlices } from '../../src/kit/workSlices'
import { dashboardFigures, dashboardFiguresInSlices } from '../../src/dashboard/reportView'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import { pairDeals } from '../../src/stats/pairing'
import type { AnalysisSettings, Trade } from '../../src/stats/records'
import { dealLists } from '../fixtures/dealLists'
import { trade } from '../fixtures/tradeFactory'

const HOUR = 3600000

// `count` trades on two symbols, some closing in the same millisecond, each wrapped so that every
// read of it is seen; `most` is the most trades read between two pauses.
function watchedTrades(count: number) {
  const seen = { touched: new Set<Trade>(), most: 0 }
  const plain = Array.from({ length: count }, (_, k) =>
    trade({
      ticket: k + 1,
      symbol: k % 2 ? 'GBPUSD' : 'EURUSD',
      type: k % 3 === 0 ? 'sell' : 'buy',
      volume: (1 + (k % 3)) / 10,
      openTimeMs: k * HOUR,
      closeTimeMs: (k - (k % 4) + 5) * HOUR,
      profit: ((k * 37) % 150) - 60,
      commentOpen: k % 2 ? 'beta' : 'alpha',
    }),
  )
  const trades = plain.map((t) => new Proxy(t, { get: (target, key) => (seen.touched.add(t), Reflect.get(target, key)) }))
  const pause = async () => {
    seen.most = Math.max(seen.most, seen.touched.size)
    seen.touched.clear()
  }
  return { trades, pause, seen }
}

const normalized: AnalysisSettings = { ...defaultAnalysisSettings(), lotNormalize: true, customBalance: 5000 }

describe('dashboardFiguresInSlices', () => {
  // A pause before every step, and the page's own slices with a clock that says the slice is spent
  // at every look, so that each slice ends after the fewest steps it may run.
  it.each([
    [2_000, 'every step', 64],
    [40_000, 'every step', 64],
    [160_000, 'every step', 64],
    [40_000, 'the page slices', 5000],
    [160_000, 'the page slices', 5000],
  ])('reads no more than a slice of %i trades between two turns of the page (%s)', async (count, kind, most) => {
    const { trades, pause, seen } = watchedTrades(count)
    let now = 0
    const slices: WorkSlices = kind === 'every step' ? { due: () => true, pause } : workSlices(pause, () => (now += 1000))
    const figures = await dashboardFiguresInSlices(trades, normalized, { deposit: 10000 }, slices)
    await pause()
    expect(figures.stats.trades).toBe(count)
    expect(seen.most).toBeLessThanOrEqual(most)
  }, 120_000)

  it('measures any trade list into the figures dashboardFigures gives', async () => {
    const settings = fc.record({
      lotNormalize: fc.boolean(),
      defaultLot: fc.option(fc.constantFrom(0.1, 1), { nil: null }),
      customBalance: fc.option(fc.constantFrom(500, 20000), { nil: null }),
      symbols: fc.option(fc.constant<string[]>(['EURUSD']), { nil: null }),
    })
    await fc.assert(
      fc.asyncProperty(dealLists, settings, async (deals, chosen) => {
        const trades = pairDeals(deals)
        const all = { ...defaultAnalysisSettings(), ...chosen }
        const sliced = await dashboardFiguresInSlices(trades, all, { deposit: 10000 }, { due: () => true, pause: async () => {} })
        expect(sliced).toEqual(dashboardFigures(trades, all, { deposit: 10000 }))
      }),
      { seed: 9801, numRuns: 200 },
    )
  })
})
