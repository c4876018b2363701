import { describe, expect, it } from 'vitest'
import { objectiveScore } from '../../src/optimizer/objectives'
import type { OptimizerObjective, WeightMetrics } from '../../src/optimizer/optimizerRecords'

const base: WeightMetrics = {
  netProfit: 300,
  pf: 1.8,
  maxDd: 150,
  maxDdPct: 7.5,
  retDd: 2,
  eqDd: 200,
  eqDdPct: 10,
  retEqDd: 1.5,
  avgCorr: 0.25,
  trades: 40,
  deposit: 2000,
}

describe('objectiveScore', () => {
  it.each<[OptimizerObjective, Partial<WeightMetrics>, number]>([
    ['maxProfit', {}, 0.15],
    ['maxProfit', { deposit: 0 }, 300],
    ['maxProfit', { deposit: -10 }, 300],
    ['maxProfit', { netProfit: -100 }, -0.05],
    ['minBalDd', {}, -7.5],
    ['minBalDd', { maxDdPct: 0 }, 0],
    ['minBalDd', { netProfit: 0 }, -1e9],
    ['minBalDd', { netProfit: -5 }, -1e9],
    ['minEqDd', {}, -10],
    ['minEqDd', { eqDdPct: null }, -1e9],
    ['minEqDd', { netProfit: 0 }, -1e9],
    ['maxPf', {}, 1.8],
    ['maxPf', { netProfit: -5, pf: 0.4 }, 0.4],
    ['maxRetDd', {}, 2],
    ['maxRetDd', { retDd: -0.6 }, -0.6],
    ['maxRetEqDd', {}, 1.5],
    ['maxRetEqDd', { retEqDd: 0 }, 0],
    ['maxRetEqDd', { retEqDd: null }, -1e9],
    ['minCorr', {}, -0.25],
    ['minCorr', { avgCorr: -0.4 }, 0.4],
    ['minCorr', { avgCorr: null }, -1e9],
    ['minCorr', { netProfit: 0 }, -1e9],
  ])('%s of %j is %d', (objective, change, expected) => {
    expect(objectiveScore({ ...base, ...change }, objective)).toBe(expected)
  })
})
