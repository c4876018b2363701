import { describe, expect, it, vi } from 'vitest'
import {
  buildHistogram,
  formatDollars,
  MAX_FUTURE_TRADES,
  normalizeFields,
  fanSteps,
  percentileIndex,
  pickPercentiles,
  runMonteCarlo,
  runMonteCarloInSlices,
  signedDollars,
  dollarClass,
  standardNormal,
  type MonteCarloParams,
} from '../../src/analysis/monteCarlo'
import { expectedLine } from '../../src/analysis/monteCarloView'

function sequence(values: number[]): () => number {
  let i = 0
  return () => values[i++ % values.length]!
}

const base: MonteCarloParams = {
  sample: [10],
  deposit: 1000,
  trades: 3,
  sims: 4,
  method: 'bootstrap',
  ruinPct: 50,
  target: null,
}

describe('fanSteps', () => {
  it.each([
    [3, 10, [0, 1, 2, 3]],
    [4, 4, [0, 1, 2, 3, 4]],
    [10, 4, [0, 3, 5, 8, 10]],
    [20000, 2, [0, 10000, 20000]],
    [5, 0, [0, 5]],
    [0, 8, [0]],
  ])('%i steps at %i points', (nT, points, expected) => {
    expect(fanSteps(nT, points)).toEqual(expected)
  })
})

describe('bands at the drawn steps', () => {
  // one path per sample value, each repeating it: the percentiles of every step are known
  const params: MonteCarloParams = { ...base, sample: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], sims: 10, trades: 1000, deposit: 0 }
  const random = () => {
    let i = 0
    return () => ((i++ % 10) + 0.5) / 10
  }

  it('takes exact percentiles at the drawn steps, the last always among them, and every figure over all steps', () => {
    const all = runMonteCarlo({ ...params, random: random() })
    const fan = runMonteCarlo({ ...params, random: random(), points: 7 })
    expect(fan.steps).toEqual(fanSteps(1000, 7))
    expect(fan.steps.at(-1)).toBe(1000)
    expect(all.steps).toHaveLength(1001)
    for (const pct of [5, 25, 50, 75, 95] as const) {
      expect(fan.bands[pct]).toEqual(fan.steps.map((k) => all.bands[pct][k]))
    }
    expect(fan.bands[50].at(-1)).toBe(5000)
    expect(fan.analytics).toEqual(all.analytics)
  })

  it('slices the same run to the same bands', async () => {
    const whole = runMonteCarlo({ ...params, random: random(), points: 9 })
    const sliced = await runMonteCarloInSlices({ ...params, random: random(), points: 9 }, () => {}, () => false, 130, 0)
    expect(sliced!.bands).toEqual(whole.bands)
    expect(sliced!.steps).toEqual(whole.steps)
  })
})

describe('runMonteCarlo', () => {
  it('repeats a single trade at every step', () => {
    const r = runMonteCarlo({ ...base, random: Math.random })
    for (const pct of [5, 25, 50, 75, 95] as const) expect(r.bands[pct]).toEqual([1000, 1010, 1020, 1030])
    expect([...r.analytics.finalBals]).toEqual([1030, 1030, 1030, 1030])
    expect(r.analytics.meanDD).toBe(0)
    expect(r.analytics.probRuin).toBe(0)
    expect(r.mean).toBe(10)
    expect(r.std).toBe(0)
  })

  it('draws the sample element at floor(u × a) for a constant random source', () => {
    const r = runMonteCarlo({ ...base, sample: [-5, 7, 100], random: () => 0.5, sims: 2, trades: 2 })
    expect(r.bands[50]).toEqual([1000, 1007, 1014])
  })

  it('draws a straight line for parametric without spread', () => {
    const r = runMonteCarlo({ ...base, sample: [4, 4, 4], method: 'parametric', random: sequence([0.3, 0.7]) })
    expect(r.bands[5]).toEqual([1000, 1004, 1008, 1012])
    expect(r.bands[95]).toEqual(r.bands[5])
    expect(buildHistogram(r.analytics.finalBals, 20).counts[0]).toBe(4)
  })

  it('measures drawdown from the peak and ruin from the deposit', () => {
    // u = 0 picks +500, u = 0.5 picks -600: 1500 then 900, 40 % below the peak, above the 500 ruin level.
    const params = { ...base, sample: [500, -600], sims: 1, trades: 2, random: sequence([0, 0.5]) }
    const r = runMonteCarlo(params)
    expect(r.analytics.maxDDs[0]).toBeCloseTo(40, 10)
    expect(r.analytics.probRuin).toBe(0)
    expect(runMonteCarlo({ ...params, ruinPct: 10 }).analytics.probRuin).toBe(100)
  })

  it('counts a final balance equal to the target as reached', () => {
    expect(runMonteCarlo({ ...base, target: 1030 }).analytics.probTarget).toBe(100)
    expect(runMonteCarlo({ ...base, target: 1030.01 }).analytics.probTarget).toBe(0)
    expect(runMonteCarlo(base).analytics.probTarget).toBeNull()
  })

  it('keeps the run figures in the result', () => {
    const r = runMonteCarlo({ ...base, ruinPct: 30, target: 2000 })
    expect([r.deposit, r.ruinPct, r.target, r.nT, r.nS]).toEqual([1000, 30, 2000, 3, 4])
  })
})

describe('percentiles', () => {
  it.each([
    [1000, [49, 249, 499, 749, 949]],
    [500, [24, 124, 249, 374, 474]],
  ])('for %s simulations the band indices are %j', (n, indices) => {
    expect([5, 25, 50, 75, 95].map((p) => percentileIndex(p, n))).toEqual(indices)
    const shuffled = Float64Array.from({ length: n }, (_, i) => (i * 7919) % n)
    expect(pickPercentiles(shuffled, new Float64Array(n))).toEqual(indices)
  })

  it.each([
    ['one path', 1, 1000],
    ['two paths', 2, 1000],
    ['many ties', 997, 5],
    ['distinct values', 5000, 1e9],
  ])('picks what a full sort gives: %s', (_label, n, spread) => {
    const random = sequence(Array.from({ length: 101 }, (_, i) => ((i * 37) % 101) / 101))
    const values = Float64Array.from({ length: n }, () => Math.floor(random() * spread) - spread / 2)
    const sorted = Float64Array.from(values).sort()
    const before = Float64Array.from(values)
    expect(pickPercentiles(values, new Float64Array(n))).toEqual([5, 25, 50, 75, 95].map((p) => sorted[percentileIndex(p, n)]))
    expect(values).toEqual(before)
  })
})

describe('buildHistogram', () => {
  it('puts the largest value in the last bin', () => {
    expect(buildHistogram([0, 1, 2, 3, 10], 5)).toEqual({ middles: [1, 3, 5, 7, 9], counts: [2, 2, 0, 0, 1] })
  })
  it('uses a bin width of 1 when all values are equal', () => {
    expect(buildHistogram([5, 5, 5], 3)).toEqual({ middles: [5.5, 6.5, 7.5], counts: [3, 0, 0] })
  })
})

describe('standardNormal', () => {
  it('draws again after an exact 0', () => {
    expect(standardNormal(sequence([0, 0.5, 0.5]))).toBeCloseTo(-Math.sqrt(2 * Math.log(2)), 12)
    expect(standardNormal(sequence([0.5, 0, 0.25]))).toBeCloseTo(0, 12)
  })
})

describe('normalizeFields', () => {
  it.each([
    [{ futureTrades: 0, ruinPct: 50, target: null }, { trades: 12, ruinPct: 50, target: null }],
    [{ futureTrades: -4, ruinPct: null, target: 2000 }, { trades: 12, ruinPct: 50, target: 2000 }],
    [{ futureTrades: Number.NaN, ruinPct: 0, target: Number.NaN }, { trades: 12, ruinPct: 50, target: null }],
    [{ futureTrades: 7.9, ruinPct: 101, target: Infinity }, { trades: 7, ruinPct: 50, target: null }],
    [{ futureTrades: 1e12, ruinPct: 100, target: 0 }, { trades: MAX_FUTURE_TRADES, ruinPct: 100, target: 0 }],
    [{ futureTrades: Infinity, ruinPct: 1, target: null }, { trades: 12, ruinPct: 1, target: null }],
  ])('%j gives %j', (fields, expected) => {
    expect(normalizeFields(fields, 12)).toEqual(expected)
  })
})

describe('money texts', () => {
  it.each([
    [1234567.5, '1,234,568', '+$1,234,568', 'pos'],
    [0, '0', '+$0', 'pos'],
    [-1234.4, '-1,234', '-$1,234', 'neg'],
    [-0.4, '0', '-$0', 'neg'],
    [-0.5, '0', '-$1', 'neg'],
    [-0, '0', '+$0', 'pos'],
    [0.4, '0', '+$0', 'pos'],
    [-0.51, '-1', '-$1', 'neg'],
    [0.5, '1', '+$1', 'pos'],
    [-2.5, '-2', '-$3', 'neg'],
  ])('%s', (x, plain, signed, cls) => {
    expect(formatDollars(x)).toBe(plain)
    expect(signedDollars(x)).toBe(signed)
    expect(dollarClass(x)).toBe(cls)
  })

  it('shows no share of a zero deposit', () => {
    const r = runMonteCarlo({ ...base, deposit: 0 })
    expect(expectedLine(r)).toBe('+$30 (—)')
    expect(expectedLine(runMonteCarlo(base))).toBe('+$30 (3.0%)')
  })
})

describe('runMonteCarloInSlices', () => {
  it('reports progress and answers the same result as one piece', async () => {
    const seen: number[] = []
    const params = { ...base, sample: [1, -2, 3], trades: 50, sims: 10, random: () => 0.4 }
    const r = await runMonteCarloInSlices(params, (p) => seen.push(p), () => false, 100, 0)
    expect(seen).toEqual([20, 40, 60, 80, 100])
    expect(r!.bands[50]).toEqual(runMonteCarlo(params).bands[50])
  })

  it('ends a slice once its time is spent', async () => {
    let now = 0
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => now)
    const seen: number[] = []
    // every draw takes a millisecond: a step of 10 paths takes 10
    const random = () => {
      now += 1
      return 0.5
    }
    await runMonteCarloInSlices({ ...base, sims: 10, trades: 12, random }, (p) => seen.push(p), () => false, 10, 25)
    clock.mockRestore()
    expect(seen).toEqual([25, 50, 75, 100])
  })

  it('answers nothing once stopped', async () => {
    let calls = 0
    const r = await runMonteCarloInSlices({ ...base, trades: 100 }, () => calls++, () => true, 4, 0)
    expect(r).toBeNull()
    expect(calls).toBe(1)
  })
})
