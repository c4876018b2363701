import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import type { WorkSlices } from '../../src/kit/workSlices'
import { runStepsInSlices } from '../../src/kit/workSlices'
import type { ComponentEquity, OptimizerComponent } from '../../src/optimizer/optimizerRecords'
import { prepareOptimization, prepareOptimizationSteps } from '../../src/optimizer/prepareOptimization'
import { closingTie } from '../../src/stats/closeOrder'
import type { Trade } from '../../src/stats/records'
import { trade } from '../fixtures/tradeFactory'
import { threeComponents, threeEquity } from './optimizerFixtures'

const HOUR = 3600000

function longComponent(key: string, count: number, shift: number): OptimizerComponent {
  const trades: Trade[] = Array.from({ length: count }, (_, k) =>
    trade({ ticket: k + 1, openTimeMs: k * HOUR, closeTimeMs: (k - (k % 4) + 5) * HOUR + shift, profit: ((k * 37) % 150) - 60 }),
  )
  return { key, label: key, deposit: 10000, trades }
}

// Every read of a component's trades is seen; `most` is the most trades read between two pauses,
// a pause given before every step.
function watched(components: OptimizerComponent[]) {
  const seen = { touched: new Set<object>(), most: 0 }
  const wrapped = components.map((c) => ({
    ...c,
    trades: c.trades.map((t) => new Proxy(t, { get: (target, key) => (seen.touched.add(t), Reflect.get(target, key)) })),
  }))
  const slices: WorkSlices = {
    due: () => true,
    pause: async () => {
      seen.most = Math.max(seen.most, seen.touched.size)
      seen.touched.clear()
    },
  }
  return { wrapped, slices, seen }
}

describe('prepareOptimizationSteps', () => {
  it.each([2_000, 40_000, 160_000])('reads no more than a slice of two components of %i trades between two turns of the page', async (count) => {
    const components = [longComponent('A', count, 0), longComponent('B', count, 60000)]
    const points = Array.from({ length: count }, (_, k) => k)
    const equity: ComponentEquity = { t: points, series: [points, points.map((k) => (k % 3 ? k : null))] }
    const { wrapped, slices, seen } = watched(components)
    const prepared = await runStepsInSlices(prepareOptimizationSteps(wrapped, equity), slices)
    await slices.pause()
    expect(seen.most).toBeLessThanOrEqual(64)
    expect({ ...prepared, components: null }).toEqual({ ...prepareOptimization(components, equity), components: null })
  }, 120_000)

  it('prepares the small components as prepareOptimization does, with and without equity', async () => {
    const slices: WorkSlices = { due: () => true, pause: async () => {} }
    for (const equity of [null, threeEquity]) {
      expect(await runStepsInSlices(prepareOptimizationSteps(threeComponents, equity), slices)).toEqual(prepareOptimization(threeComponents, equity))
    }
  })

  // Close times and closing deals that tie often, across and within components.
  it('orders the closed trades by close time, then component, then closing deal, else as given', () => {
    const closing = fc.record({ close: fc.integer({ min: 0, max: 6 }), seq: fc.option(fc.integer({ min: 0, max: 3 }), { nil: undefined }), profit: fc.integer({ min: -50, max: 50 }) })
    fc.assert(
      fc.property(fc.array(fc.array(closing, { maxLength: 40 }), { minLength: 1, maxLength: 4 }), (lists) => {
        const components: OptimizerComponent[] = lists.map((list, c) => ({
          key: `c${c}`,
          label: `c${c}`,
          deposit: 1000,
          trades: list.map((x, k) => trade({ ticket: k + 1, closeTimeMs: x.close * HOUR, closeSeq: x.seq, profit: x.profit })),
        }))
        const entries = components.flatMap((c, comp) => c.trades.map((t) => ({ comp, t })))
        entries.sort((a, b) => a.t.closeTimeMs - b.t.closeTimeMs || a.comp - b.comp || closingTie(a.t, b.t))
        const { flat } = prepareOptimization(components, null)
        expect([...flat.comp]).toEqual(entries.map((e) => e.comp))
        expect([...flat.closeMs]).toEqual(entries.map((e) => e.t.closeTimeMs))
        expect([...flat.pl]).toEqual(entries.map((e) => e.t.profit))
      }),
      { seed: 9803, numRuns: 300 },
    )
  })
})
