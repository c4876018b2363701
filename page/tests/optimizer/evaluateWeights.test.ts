import { describe, expect, it } from 'vitest'
import { evaluateWeights, roundMetric } from '../../src/optimizer/evaluateWeights'
import type { WeightMetrics } from '../../src/optimizer/optimizerRecords'
import { prepareOptimization } from '../../src/optimizer/prepareOptimization'
import { trade } from '../fixtures/tradeFactory'
import { component, rAB, rAC, rBC, threeComponents, threeEquity } from './optimizerFixtures'

const r3 = (x: number) => Math.round(x * 1000) / 1000

type Balance = Pick<WeightMetrics, 'netProfit' | 'pf' | 'maxDd' | 'maxDdPct' | 'retDd' | 'avgCorr' | 'trades' | 'deposit'>
type Equity = Pick<WeightMetrics, 'eqDd' | 'eqDdPct' | 'retEqDd'>

// Balance paths in close order (A+100, B-40, A-50, B+60, C+30, A+80, C-10, B-20, C+50, C+20), and the
// equity sums of the series at weight 1 plus the deposit.
const subsets: [number[], Balance, Equity][] = [
  // 1100, 1050, 1130 | equity 1000 1100 1040 1050 1130 1130
  [[1, 0, 0], { netProfit: 130, pf: 3.6, maxDd: 50, maxDdPct: 5, retDd: 2.6, avgCorr: null, trades: 3, deposit: 1000 }, { eqDd: 60, eqDdPct: 6, retEqDd: 2.17 }],
  // 1960, 2020, 2000 | 2000 1960 1990 2020 2000 1980
  [[0, 1, 0], { netProfit: 0, pf: 1, maxDd: 40, maxDdPct: 2, retDd: 0, avgCorr: null, trades: 3, deposit: 2000 }, { eqDd: 40, eqDdPct: 2, retEqDd: 0 }],
  // 3100, 3060, 3010, 3070, 3150, 3130 | 3000 3060 3030 3070 3130 3110
  [[1, 1, 0], { netProfit: 130, pf: 2.18, maxDd: 90, maxDdPct: 3, retDd: 1.44, avgCorr: r3(rAB), trades: 6, deposit: 3000 }, { eqDd: 30, eqDdPct: 1, retEqDd: 4.33 }],
  // 1030, 1020, 1070, 1090 | 1000 1000 1030 1020 1070 1090
  [[0, 0, 1], { netProfit: 90, pf: 10, maxDd: 10, maxDdPct: 1, retDd: 9, avgCorr: null, trades: 4, deposit: 1000 }, { eqDd: 10, eqDdPct: 1, retEqDd: 9 }],
  // 2100, 2050, 2080, 2160, 2150, 2200, 2220 | 2000 2100 2070 2070 2200 2220
  [[1, 0, 1], { netProfit: 220, pf: 4.67, maxDd: 50, maxDdPct: 2.5, retDd: 4.4, avgCorr: r3(rAC), trades: 7, deposit: 2000 }, { eqDd: 30, eqDdPct: 1.5, retEqDd: 7.33 }],
  // 2960, 3020, 3050, 3040, 3020, 3070, 3090 | 3000 2960 3020 3040 3070 3070
  [[0, 1, 1], { netProfit: 90, pf: 2.29, maxDd: 40, maxDdPct: 1.33, retDd: 2.25, avgCorr: r3(rBC), trades: 7, deposit: 3000 }, { eqDd: 40, eqDdPct: 1.33, retEqDd: 2.25 }],
  // 4100, 4060, 4010, 4070, 4100, 4180, 4170, 4150, 4200, 4220 | 4000 4060 4060 4090 4200 4200: no drop
  [[1, 1, 1], { netProfit: 220, pf: 2.83, maxDd: 90, maxDdPct: 2.25, retDd: 2.44, avgCorr: r3((rAB + rAC + rBC) / 3), trades: 10, deposit: 4000 }, { eqDd: 0, eqDdPct: 0, retEqDd: 99 }],
  // Weights 0.5, 2, 1 on deposit 5500: 5550, 5470, 5445, 5565, 5595, 5635, 5625, 5585, 5635, 5655 |
  // equity 5500 5470 5530 5585 5635 5615; pair weights 1, 0.5 and 2
  [[0.5, 2, 1], { netProfit: 155, pf: 2, maxDd: 105, maxDdPct: 1.91, retDd: 1.48, avgCorr: r3((rAB + 0.5 * rAC + 2 * rBC) / 3.5), trades: 10, deposit: 5500 }, { eqDd: 30, eqDdPct: 0.55, retEqDd: 5.17 }],
]

describe('evaluateWeights', () => {
  const withoutEquity = prepareOptimization(threeComponents, null)
  const withEquity = prepareOptimization(threeComponents, threeEquity)

  it.each(subsets)('weights %j without equity', (weights, balance) => {
    expect(evaluateWeights(withoutEquity, weights)).toEqual({ ...balance, eqDd: null, eqDdPct: null, retEqDd: null })
  })

  it.each(subsets)('weights %j with equity', (weights, balance, equity) => {
    expect(evaluateWeights(withEquity, weights)).toEqual({ ...balance, ...equity })
    expect(evaluateWeights(withEquity, weights, true)).toEqual({ ...balance, ...equity })
  })

  it('gives zero figures and no correlation when every weight is 0', () => {
    expect(evaluateWeights(withEquity, [0, 0, 0])).toEqual({
      netProfit: 0, pf: 0, maxDd: 0, maxDdPct: 0, retDd: 0, eqDd: 0, eqDdPct: 0, retEqDd: 0, avgCorr: null, trades: 0, deposit: 0,
    })
  })

  it.each<[string, number, number[], Partial<WeightMetrics>]>([
    ['a first loss is a drop from the starting capital', 10000, [-500, 200], { maxDd: 500, maxDdPct: 5, netProfit: -300, pf: 0.4, retDd: -0.6 }],
    ['no losing trade and a positive net give pf and retDd 99', 1000, [10, 20], { pf: 99, retDd: 99, maxDd: 0 }],
    ['a trade of 0 counts as profit, neither profit nor loss gives pf 0', 1000, [0, 0], { pf: 0, retDd: 0, trades: 2 }],
    ['a deposit of 0 gives drawdown percentages of 0', 0, [50, -20], { maxDd: 20, maxDdPct: 0, retDd: 1.5 }],
  ])('%s', (_name, deposit, profits, expected) => {
    const prepared = prepareOptimization([component('X', deposit, profits.map((profit, i) => trade({ profit, closeTimeMs: i })))], null)
    expect(evaluateWeights(prepared, [1])).toMatchObject(expected)
  })

  it('measures a vector alike on a fresh run and after vectors of other weights on the same run', () => {
    // seeded odd cents, half-cent products at 0.5 and 1.5, and a weight outside the grid
    let seed = 7
    const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647
    const list = ['A', 'B', 'C', 'D'].map((name, c) =>
      component(name, 1000 * (c + 1), Array.from({ length: 40 }, (_, i) => trade({ profit: Math.round((random() - 0.45) * 2000) / 100, closeTimeMs: i * 7 + c }))),
    )
    const grid = [0, 0.5, 1, 1.5, 2, 0.3]
    const shared = prepareOptimization(list, null)
    for (let k = 0; k < 30; k++) {
      const weights = list.map(() => grid[Math.floor(random() * grid.length)]!)
      expect(evaluateWeights(shared, weights)).toEqual(evaluateWeights(prepareOptimization(list, null), weights))
    }
  })

  it('measures the search on the down-sampled equity and the final ranking on the full one', () => {
    // 12001 points, step 3: the drop at index 1 is seen only by the full series.
    const t = Array.from({ length: 12001 }, (_, i) => i)
    const series = [t.map((i) => (i === 1 ? -100 : 0))]
    const prepared = prepareOptimization([component('X', 1000, [trade({ profit: 50 })])], { t, series })
    expect(evaluateWeights(prepared, [1])).toMatchObject({ eqDd: 0, eqDdPct: 0, retEqDd: 99 })
    expect(evaluateWeights(prepared, [1], true)).toMatchObject({ eqDd: 100, eqDdPct: 10, retEqDd: 0.5 })
  })
})

describe('roundMetric', () => {
  it.each<[number, number]>([
    [3, 3],
    [2.6, 2.6],
    [0.125, 0.13],
    [-0.125, -0.12],
    [1 / 3, 0.33],
    [-0.001, 0],
    [Number.NaN, 0],
    [Infinity, 0],
    [-Infinity, 0],
  ])('%d gives %d', (x, expected) => {
    expect(roundMetric(x)).toBe(expected)
  })
})
