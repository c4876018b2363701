// @vitest-environment node
// Times the optimizer engine on generated components with equity, in plain Node: under jsdom the same loops
// ran markedly slower.
// Run by hand: npx vitest run --config bench/vitest.config.ts bench/optimizer.bench.ts
import { loadavg } from 'node:os'
import { test } from 'vitest'
import { runStepsInSlices, workSlices } from '../src/kit/workSlices'
import { evaluateWeights } from '../src/optimizer/evaluateWeights'
import type { ComponentEquity, OptimizerComponent, OptimizerOptions } from '../src/optimizer/optimizerRecords'
import { prepareOptimization, prepareOptimizationSteps } from '../src/optimizer/prepareOptimization'
import { searchWeights } from '../src/optimizer/searchWeights'
import { trade } from '../tests/fixtures/tradeFactory'

const START = Date.UTC(2022, 0, 3)
const SPAN_MS = 2 * 365 * 86_400_000

// A fixed pseudo-random source, so every run measures the same input.
function seeded(seed: number): () => number {
  let s = seed
  return () => {
    s = (s * 16807) % 2147483647
    return s / 2147483647
  }
}

function generated(components: number, tradesEach: number, points: number): { list: OptimizerComponent[]; equity: ComponentEquity } {
  const random = seeded(12345)
  const t = Array.from({ length: points }, (_, k) => START + Math.floor((k * SPAN_MS) / points))
  const list: OptimizerComponent[] = []
  const series: number[][] = []
  for (let c = 0; c < components; c++) {
    const trades = Array.from({ length: tradesEach }, (_, i) => {
      const closeTimeMs = START + Math.floor(((i + random()) * SPAN_MS) / tradesEach)
      return trade({ ticket: c * tradesEach + i + 1, closeTimeMs, openTimeMs: closeTimeMs - 3_600_000, profit: Math.round((random() - 0.47) * 20000) / 100 })
    })
    list.push({ key: `c${c}`, label: `c${c}`, deposit: 10000, trades })
    let v = 0
    series.push(t.map(() => (v += (random() - 0.49) * 40)))
  }
  return { list, equity: { t, series } }
}

function options(change: Partial<OptimizerOptions>): OptimizerOptions {
  return { objective: 'maxRetEqDd', weightGrid: [0, 1], iterations: 4000, minTrades: 30, keepTop: Infinity, ...change }
}

test('evaluations per second, 30 components × 1,000 trades with 6,000-point equity (goal ≥ 5,000/s)', () => {
  const { list, equity } = generated(30, 1000, 6000)
  const prepared = prepareOptimization(list, equity)
  const random = seeded(99)
  const grid = [0, 0.5, 1, 1.5, 2]
  const vectors = Array.from({ length: 256 }, () => list.map(() => grid[Math.floor(random() * grid.length)]))
  const subsets = Array.from({ length: 256 }, () => list.map(() => (random() < 0.5 ? 0 : 1)))
  for (const [name, set] of [['grid weights', vectors], ['subsets', subsets]] as const) {
    for (let i = 0; i < 500; i++) evaluateWeights(prepared, set[i % set.length])
    const count = 10000
    const t0 = performance.now()
    for (let i = 0; i < count; i++) evaluateWeights(prepared, set[i % set.length])
    const ms = performance.now() - t0
    console.log(`${name}: ${Math.round((count / ms) * 1000)} evaluations/s (${((ms / count) * 1000).toFixed(0)} µs each)`)
  }
})

test('exhaustive search, 14 components × 1,500 trades with 6,000-point equity (goal < 5 s)', async () => {
  const { list, equity } = generated(14, 1500, 6000)
  const t0 = performance.now()
  const prepared = prepareOptimization(list, equity)
  const t1 = performance.now()
  const result = await searchWeights(prepared, options({}), () => {})
  const t2 = performance.now()
  console.log(`prepare ${(t1 - t0).toFixed(0)} ms, search of 16,383 subsets and final ranking ${(t2 - t1).toFixed(0)} ms, ${result.length} kept`)
})

test('4,000 grid iterations, 30 components × 1,000 trades with 6,000-point equity (goal < 3 s)', async () => {
  const { list, equity } = generated(30, 1000, 6000)
  const t0 = performance.now()
  const prepared = prepareOptimization(list, equity)
  const t1 = performance.now()
  const result = await searchWeights(prepared, options({ weightGrid: [0, 0.5, 1, 1.5, 2], random: seeded(7) }), () => {})
  const t2 = performance.now()
  console.log(`prepare ${(t1 - t0).toFixed(0)} ms, search and final ranking ${(t2 - t1).toFixed(0)} ms, ${result.length} kept`)
})

// The longest stretch between two pauses of the sliced preparing, the pauses given by the page's
// own slices over a timer turn.
async function longestSlice(list: OptimizerComponent[], equity: ComponentEquity): Promise<{ ms: number; longest: number }> {
  let longest = 0
  let began = performance.now()
  const t0 = began
  const slices = workSlices(async () => {
    longest = Math.max(longest, performance.now() - began)
    await new Promise((resolve) => setTimeout(resolve, 0))
    began = performance.now()
  })
  await runStepsInSlices(prepareOptimizationSteps(list, equity), slices)
  longest = Math.max(longest, performance.now() - began)
  return { ms: performance.now() - t0, longest }
}

test('the preparing of a run, two components of 320,000 trades beside two of 5,000 (goal: no slice over 100 ms, within 3× the short)', async () => {
  for (const trades of [5000, 320_000]) {
    const { list, equity } = generated(2, trades, 6000)
    prepareOptimization(list, equity)
    const t0 = performance.now()
    prepareOptimization(list, equity)
    const whole = performance.now() - t0
    const sliced = await longestSlice(list, equity)
    console.log(`two components of ${trades} trades: in one piece ${whole.toFixed(0)} ms; in slices ${sliced.ms.toFixed(0)} ms, the longest slice ${sliced.longest.toFixed(1)} ms (load ${loadavg()[0].toFixed(1)})`)
  }
}, 300_000)
