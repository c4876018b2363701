import { afterEach, describe, expect, it, vi } from 'vitest'
import type { OptimizerOptions, WeightCandidate } from '../../src/optimizer/optimizerRecords'
import { prepareOptimization } from '../../src/optimizer/prepareOptimization'
import { keepCount, searchWeights } from '../../src/optimizer/searchWeights'
import { yieldToUi } from '../../src/kit/yieldToUi'
import { trade } from '../fixtures/tradeFactory'
import { component, singleTradeComponents, threeComponents, threeEquity } from './optimizerFixtures'

const A = [1, 0, 0]
const B = [0, 1, 0]
const AB = [1, 1, 0]
const C = [0, 0, 1]
const AC = [1, 0, 1]
const BC = [0, 1, 1]
const ABC = [1, 1, 1]

function options(change: Partial<OptimizerOptions>): OptimizerOptions {
  return {
    objective: 'maxRetDd',
    weightGrid: [0, 1],
    iterations: 4000,
    minTrades: 0,
    keepTop: Infinity,
    random: () => {
      throw new Error('no random draw expected')
    },
    ...change,
  }
}

// A fixed source that fails once its draws are used up.
function drawsOf(values: number[]): () => number {
  let next = 0
  return () => {
    if (next >= values.length) throw new Error('more random draws than expected')
    return values[next++]
  }
}

const noProgress = () => {}

function ranked(list: WeightCandidate[]): [number[], number][] {
  return list.map((c) => [c.weights, c.score])
}

afterEach(() => {
  vi.restoreAllMocks()
})

describe('searchWeights over every subset', () => {
  const withoutEquity = prepareOptimization(threeComponents, null)
  const withEquity = prepareOptimization(threeComponents, threeEquity)

  // Figures of each subset as worked out in the evaluateWeights tests.
  it.each<[string, Partial<OptimizerOptions>, [number[], number][]]>([
    ['Return / DD', {}, [[C, 9], [AC, 4.4], [A, 2.6], [ABC, 2.44], [BC, 2.25], [AB, 1.44], [B, 0]]],
    ['Return / DD, at least 4 trades', { minTrades: 4 }, [[C, 9], [AC, 4.4], [ABC, 2.44], [BC, 2.25], [AB, 1.44]]],
    ['Return / DD, at least 7 trades', { minTrades: 7 }, [[AC, 4.4], [ABC, 2.44], [BC, 2.25]]],
    ['Return / DD, at least 11 trades', { minTrades: 11 }, []],
    ['profit per capital', { objective: 'maxProfit' }, [[A, 0.13], [AC, 0.11], [C, 0.09], [ABC, 0.055], [AB, 130 / 3000], [BC, 0.03], [B, 0]]],
    ['balance drawdown, the vector without profit last', { objective: 'minBalDd' }, [[C, -1], [BC, -1.33], [ABC, -2.25], [AC, -2.5], [AB, -3], [A, -5], [B, -1e9]]],
    ['profit factor', { objective: 'maxPf' }, [[C, 10], [AC, 4.67], [A, 3.6], [ABC, 2.83], [BC, 2.29], [AB, 2.18], [B, 1]]],
    // avgCorr rounded: AB -0.772, AC -0.693, BC 0.086, ABC -0.46; the single ones tie at -1e9 in memo order
    ['correlation, ties in memo order', { objective: 'minCorr' }, [[AB, 0.772], [AC, 0.693], [ABC, 0.46], [BC, -0.086], [A, -1e9], [B, -1e9], [C, -1e9]]],
    ['equity objective without equity', { objective: 'maxRetEqDd' }, [[A, -1e9], [B, -1e9], [AB, -1e9], [C, -1e9], [AC, -1e9], [BC, -1e9], [ABC, -1e9]]],
  ])('%s', async (_name, change, expected) => {
    expect(ranked(await searchWeights(withoutEquity, options(change), noProgress))).toEqual(expected)
  })

  it.each<[string, Partial<OptimizerOptions>, [number[], number][]]>([
    ['Return / equity DD', { objective: 'maxRetEqDd' }, [[ABC, 99], [C, 9], [AC, 7.33], [AB, 4.33], [BC, 2.25], [A, 2.17], [B, 0]]],
    // AB and C tie at an equity drawdown of 1 %: AB entered the memo first
    ['equity drawdown, at least 4 trades', { objective: 'minEqDd', minTrades: 4 }, [[ABC, 0], [AB, -1], [C, -1], [BC, -1.33], [AC, -1.5]]],
  ])('%s with equity', async (_name, change, expected) => {
    expect(ranked(await searchWeights(withEquity, options(change), noProgress))).toEqual(expected)
  })

  it('evaluates the subsets in mask order, component 0 first, without random draws', async () => {
    // Every subset has no loss, so all score 99 and the ranking keeps the order of evaluation.
    const prepared = prepareOptimization(singleTradeComponents([10, 20, 30]), null)
    const list = await searchWeights(prepared, options({}), noProgress)
    expect(list.map((c) => c.weights)).toEqual([A, B, AB, C, AC, BC, ABC])
    expect(list.every((c) => c.score === 99)).toBe(true)
  })

  it.each<[number, [number[], number][]]>([
    [1, [[C, 9]]],
    [Number.NaN, [[C, 9]]],
    [0, [[C, 9]]],
    [2, [[C, 9], [AC, 4.4]]],
  ])('keepTop %d', async (keepTop, expected) => {
    expect(ranked(await searchWeights(withoutEquity, options({ keepTop }), noProgress))).toEqual(expected)
  })

  it('gives the same list on every run', async () => {
    const first = await searchWeights(withEquity, options({}), noProgress)
    expect(await searchWeights(withEquity, options({}), noProgress)).toEqual(first)
  })

  it('copies the weights and keeps the metrics of each candidate', async () => {
    const [best] = await searchWeights(withoutEquity, options({ keepTop: 1 }), noProgress)
    expect(best.metrics).toMatchObject({ netProfit: 90, retDd: 9, trades: 4, deposit: 1000 })
  })

  it('ranks again on the full equity series', async () => {
    // 12001 points: the search sees every third one and misses X's drop of 100 at index 1.
    const t = Array.from({ length: 12001 }, (_, i) => i)
    const prepared = prepareOptimization(
      [component('X', 1000, [trade({ profit: 50 })]), component('Y', 1000, [trade({ profit: 10 })])],
      { t, series: [t.map((i) => (i === 1 ? -100 : 0)), t.map(() => 0)] },
    )
    const list = await searchWeights(prepared, options({ objective: 'maxRetEqDd' }), noProgress)
    expect(ranked(list)).toEqual([[[0, 1], 99], [[1, 1], 0.6], [[1, 0], 0.5]])
    expect(list[2].metrics).toMatchObject({ eqDd: 100, eqDdPct: 10 })
  })
})

describe('keepCount', () => {
  it.each<[number, number]>([
    [1, 1],
    [5, 5],
    [200, 200],
    [500, 200],
    [Infinity, 200],
    [0, 1],
    [-3, 1],
    [Number.NaN, 1],
    [-Infinity, 1],
  ])('%d keeps %d', (keepTop, expected) => {
    expect(keepCount(keepTop)).toBe(expected)
  })
})

describe('searchWeights with random restarts', () => {
  const grid = [0, 0.5, 1, 1.5, 2]

  it('climbs from each drawn vector, lower neighbour first, and may end one evaluation over the budget', async () => {
    // Deposit 0: the score of maxProfit is 10 × w0 − 4 × w1. Start [1, 1] = 6, not counted.
    // Draw [0.5, 1.5] = -1 (1). Pass 1: [0, 1.5] -6 (2), [1, 1.5] 4 kept (3), [1, 1] 6 kept (4), [1, 2] 2 (5).
    // Pass 2: [0.5, 1] 1 (6), [1.5, 1] 11 kept (7), [1.5, 0.5] 13 kept (8), [1.5, 1.5] 9 (9).
    // Pass 3: [1, 0.5] 8 (10), [2, 0.5] 18 kept (11): the budget of 10 is spent, no second draw.
    const prepared = prepareOptimization(singleTradeComponents([10, -4]), null)
    const random = vi.fn(drawsOf([0.3, 0.7]))
    const list = await searchWeights(prepared, options({ objective: 'maxProfit', weightGrid: grid, iterations: 10, random }), noProgress)
    expect(ranked(list)).toEqual([
      [[2, 0.5], 18],
      [[1.5, 0.5], 13],
      [[1.5, 1], 11],
      [[1.5, 1.5], 9],
      [[1, 0.5], 8],
      [[1, 1], 6],
      [[1, 1.5], 4],
      [[1, 2], 2],
      [[0.5, 1], 1],
      [[0.5, 1.5], -1],
      [[0, 1.5], -6],
    ])
    expect(random).toHaveBeenCalledTimes(2)
  })

  it('starts the climb of a rejected draw from minus infinity', async () => {
    // P has two trades of +100, Q one of -50; at least 2 trades, so a vector with Q alone is rejected.
    // Start [1, 1] = 150 / 2000 = 0.075. Draw [0, 1]: rejected (1). [1, 1] from the memo beats it (2);
    // [1, 0] = 0.2 kept (3); [1, 2] = 100 / 3000 (4), over the budget of 3.
    const prepared = prepareOptimization(
      [component('P', 1000, [trade({ profit: 100 }), trade({ profit: 100 })]), component('Q', 1000, [trade({ profit: -50 })])],
      null,
    )
    const list = await searchWeights(
      prepared,
      options({ objective: 'maxProfit', weightGrid: [0, 1, 2], iterations: 3, minTrades: 2, random: drawsOf([0.1, 0.5]) }),
      noProgress,
    )
    expect(ranked(list)).toEqual([[[1, 0], 0.2], [[1, 1], 0.075], [[1, 2], 100 / 3000]])
  })

  it('runs the subset grid with more than 14 components as restarts from all ones', async () => {
    const prepared = prepareOptimization(singleTradeComponents(Array.from({ length: 15 }, () => 1)), null)
    const list = await searchWeights(prepared, options({ objective: 'maxProfit', iterations: 0 }), noProgress)
    expect(ranked(list)).toEqual([[Array.from({ length: 15 }, () => 1), 15]])
  })

  it('starts every climb from the drawn vector score even after the memo dropped the vector', async () => {
    // Component c earns 2^c, so each weight gains from 1 and all ones is best. A drawn vector with a 0
    // climbs to all ones in one pass of 15 tries and stops after a second one: 31 evaluations a restart,
    // reported after each pass and after the restart. With keepTop 1 the memo is cut to all ones above 54
    // entries; with this source the cut drops the fourth drawn vector, whose weight 0 is 1, at once: a climb
    // from minus infinity would give that weight up first and need a third pass.
    const prepared = prepareOptimization(singleTradeComponents(Array.from({ length: 15 }, (_, c) => 2 ** c)), null)
    let seed = 8
    const random = () => {
      seed = (seed * 16807) % 2147483647
      return seed / 2147483647
    }
    let clock = 0
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 100))
    const done: number[] = []
    const list = await searchWeights(
      prepared,
      options({ objective: 'maxProfit', iterations: 31 * 6, keepTop: 1, random }),
      (d) => done.push(d),
    )
    const perRestart = [0, 1, 2, 3, 4, 5].flatMap((k) => [31 * k + 16, 31 * k + 31, 31 * k + 31])
    expect(done).toEqual([...perRestart, 0])
    expect(ranked(list)).toEqual([[Array.from({ length: 15 }, () => 1), 32767]])
  })
})

describe('searchWeights progress and stop', () => {
  const prepared = prepareOptimization(threeComponents, null)
  type Report = [number, number, number[] | null]

  function recorder(reports: Report[]) {
    return (done: number, total: number, best: WeightCandidate | null) => reports.push([done, total, best?.weights ?? null])
  }

  function clockStepping(ms: number) {
    let clock = 0
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += ms))
  }

  it('reports every vector with the best so far when more than 80 ms pass between them, then 0 of 0', async () => {
    clockStepping(100)
    const reports: Report[] = []
    await searchWeights(prepared, options({}), recorder(reports))
    expect(reports).toEqual([[1, 7, A], [2, 7, A], [3, 7, A], [4, 7, C], [5, 7, C], [6, 7, C], [7, 7, C], [0, 0, C]])
  })

  it('reports no more than once per 80 ms', async () => {
    clockStepping(50)
    const reports: Report[] = []
    await searchWeights(prepared, options({}), recorder(reports))
    expect(reports.map(([done]) => done)).toEqual([2, 4, 6, 0])
  })

  it('stops before the next subset and ranks what it found', async () => {
    clockStepping(100)
    const reports: Report[] = []
    const list = await searchWeights(prepared, options({}), recorder(reports), () => reports.length >= 3)
    expect(ranked(list)).toEqual([[A, 2.6], [AB, 1.44], [B, 0]])
    expect(reports.at(-1)).toEqual([0, 0, A])
  })

  it('gives the page a turn in which a stop can be asked for', async () => {
    clockStepping(100)
    let stop = false
    // other page work waiting for its turn, as a click would
    void yieldToUi().then(() => {
      stop = true
    })
    const list = await searchWeights(prepared, options({}), noProgress, () => stop)
    expect(ranked(list)).toEqual([[A, 2.6]])
  })

  it('returns nothing when stopped before the first subset', async () => {
    const reports: Report[] = []
    expect(await searchWeights(prepared, options({}), recorder(reports), () => true)).toEqual([])
    expect(reports).toEqual([[0, 0, null]])
  })

  it('keeps only the start vector when the restarts are stopped before the first draw', async () => {
    const list = await searchWeights(prepared, options({ weightGrid: [0, 0.5, 1, 1.5, 2] }), noProgress, () => true)
    expect(ranked(list)).toEqual([[ABC, 2.44]])
  })
})
