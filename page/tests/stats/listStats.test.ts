import { describe, expect, it } from 'vitest'
import { computeListStats } from '../../src/stats/listStats'
import { stabilityR2 } from '../../src/stats/stability'
import { symmetryPct } from '../../src/stats/symmetry'
import { DAY, trade, tradesWithResults, utc } from '../fixtures/tradeFactory'

describe('stabilityR2', () => {
  it.each<[string, number[], number, number]>([
    ['two trades give 0', [10, 20], 1000, 0],
    ['profits all 0 give 1', [0, 0, 0], 1000, 1],
    ['a path up and back down gives 0', [1, 1, -1], 0, 0],
    ['balances 1, 3, 3 give 0.75', [1, 2, 0], 0, 0.75],
    ['the worked example gives 0.25', [100, -50, 100], 1000, 0.25],
  ])('%s', (_name, results, deposit, expected) => {
    expect(stabilityR2(tradesWithResults(results), deposit)).toBeCloseTo(expected, 12)
  })

  it('gives 1 for balances on a straight line', () => {
    expect(stabilityR2(tradesWithResults([25, 25, 25, 25, 25, 25]), 10000)).toBeCloseTo(1, 12)
  })

  it('reads the trades in close order', () => {
    const trades = tradesWithResults([1, 2, 0]).reverse()
    expect(stabilityR2(trades, 0)).toBeCloseTo(0.75, 12)
  })

  it('stays within 0 and 1 for values that measure nothing', () => {
    expect(stabilityR2(tradesWithResults([NaN, 1, 2]), 0)).toBe(0)
    expect(stabilityR2(tradesWithResults([1, 2, 3]), NaN)).toBe(0)
  })
})

describe('symmetryPct', () => {
  it.each<[string, number[], number]>([
    ['three trades give 0', [10, 10, 10], 0],
    ['four equal trades give 100', [10, 10, 10, 10], 100],
    ['five trades split 2 and 3', [10, 20, 5, 5, 10], (20 / 30) * 100],
    ['a losing first half gives 0', [-10, 5, 20, 20], 0],
    ['a second half of 0 gives 0', [10, 10, 5, -5], 0],
  ])('%s', (_name, results, expected) => {
    expect(symmetryPct(tradesWithResults(results))).toBeCloseTo(expected, 12)
  })

  it('splits in close order', () => {
    const start = utc('2024-01-01')
    const trades = [
      trade({ ticket: 1, profit: -10, closeTimeMs: start + 4 * DAY }),
      trade({ ticket: 2, profit: 30, closeTimeMs: start + 1 * DAY }),
      trade({ ticket: 3, profit: 10, closeTimeMs: start + 2 * DAY }),
      trade({ ticket: 4, profit: 30, closeTimeMs: start + 3 * DAY }),
    ]
    // Close order 2, 3 | 4, 1: halves 40 and 20.
    expect(symmetryPct(trades)).toBe(50)
  })
})

describe('computeListStats', () => {
  it('condenses the worked example, keys in the stored order', () => {
    const ls = computeListStats(tradesWithResults([100, -50, 100]), 1000)
    expect(JSON.stringify(ls)).toBe(
      '{"pl":150,"trades":3,"winRate":66.67,"pf":4,"stability":0.25,"symmetry":0,"ddUsd":50,"ddPct":5,' +
        '"wlRatio":2,"retDd":3,"avgWin":100,"avgLoss":-50}',
    )
  })

  it('keeps two places of the profit factor and of symmetry', () => {
    const ls = computeListStats(tradesWithResults([10, -3, 10, 20, 5]), 1000)
    expect(ls.pf).toBe(15)
    expect(computeListStats(tradesWithResults([10, -3]), 1000).pf).toBe(3.33)
    expect(ls.symmetry).toBe(Math.round((7 / 35) * 10000) / 100)
  })

  it('never rescales', () => {
    const trades = tradesWithResults([10, 20, 30]).map((t) => ({ ...t, volume: 5 }))
    expect(computeListStats(trades, 100).pl).toBe(60)
  })

  it('answers zeros for no trades', () => {
    expect(Object.values(computeListStats([], 1000)).every((v) => v === 0)).toBe(true)
  })

  it.each<[string, number[], number]>([
    ['an infinite profit', [Infinity, -5], 1000],
    ['a NaN profit', [NaN, 10, 10, 10], 1000],
    ['a NaN deposit', [10, -5, 10, 10], NaN],
    ['an infinite deposit', [10, -5, 10, 10], Infinity],
  ])('gives only finite figures for %s', (_name, results, deposit) => {
    const ls = computeListStats(tradesWithResults(results), deposit)
    for (const [key, value] of Object.entries(ls)) expect(Number.isFinite(value), key).toBe(true)
  })

  it('replaces each non-finite figure by 0 and keeps the finite ones', () => {
    const ls = computeListStats(tradesWithResults([Infinity, -5]), 1000)
    expect(ls).toEqual({
      pl: 0,
      trades: 2,
      winRate: 50,
      pf: 0,
      stability: 0,
      symmetry: 0,
      ddUsd: 0,
      ddPct: 0,
      wlRatio: 1,
      retDd: 0,
      avgWin: 0,
      avgLoss: -5,
    })
  })
})
