import { describe, expect, it } from 'vitest'
import { en } from '../../src/i18n/en'
import { objectiveLabelKeys, objectiveScore } from '../../src/optimizer/objectives'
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

describe('objectiveLabelKeys', () => {
  it('names every objective by a text of the catalog', () => {
    const texts = Object.values(objectiveLabelKeys).map((key) => en.opt[key.replace(/^opt\./, '') as keyof typeof en.opt])
    expect(texts).toEqual([
      'Max profit (per capital)',
      'Min balance DD %',
      'Min equity DD % (M1)',
      'Max profit factor',
      'Max Return / DD',
      'Max Return / Equity DD (M1)',
      'Min avg correlation',
    ])
  })
})
