// @vitest-environment node
// Times the analysis views' work in plain Node: Monte Carlo runs, the six default trade-analysis
// cards and a 50-series correlation. Prints figures; asserts nothing about speed.
// Run by hand: npx vitest run --config bench/vitest.config.ts bench/analysis.bench.ts
import { test } from 'vitest'
import { analysisChart, defaultSlots } from '../src/analysis/analysisCharts'
import { correlationMatrix } from '../src/analysis/correlation'
import { runMonteCarloInSlices } from '../src/analysis/monteCarlo'
import { periodRows } from '../src/analysis/tradeBuckets'
import { paletteFallbacks } from '../src/charts/chartPalette'
import type { Trade } from '../src/stats/records'
import { trade } from '../tests/fixtures/tradeFactory'

function seeded(seed: number): () => number {
  let s = seed
  return () => {
    s = (s * 16807) % 2147483647
    return s / 2147483647
  }
}

function generated(n: number, series: number): Trade[] {
  const random = seeded(99)
  const start = Date.UTC(2022, 0, 3)
  return Array.from({ length: n }, (_, i) => {
    const open = start + Math.floor(random() * 2 * 365 * 86_400_000)
    const profit = Math.round((random() - 0.45) * 20000) / 100
    return trade({
      ticket: i + 1,
      symbol: `SYM${i % series}`,
      type: random() < 0.5 ? 'buy' : 'sell',
      openTimeMs: open,
      openPrice: 1.1,
      closeTimeMs: open + Math.floor(random() * 96 * 3_600_000),
      closePrice: 1.2,
      volume: 0.1,
      profit,
      profitRaw: profit,
      commentOpen: `s${i % series}`,
    })
  })
}

const mb = () => Math.round(process.memoryUsage().heapUsed / 1e6)

test('monte carlo', async () => {
  const sample = generated(2000, 1).map((t) => t.profit)
  for (const sims of [1000, 5000]) {
    let longest = 0
    let last = performance.now()
    let peak = mb()
    const started = performance.now()
    await runMonteCarloInSlices(
      { sample, deposit: 10000, trades: 20000, sims, method: 'bootstrap', ruinPct: 50, target: null, points: 1920 },
      () => {
        const now = performance.now()
        longest = Math.max(longest, now - last)
        last = now
        peak = Math.max(peak, mb())
      },
      () => false,
    )
    console.log(`monte carlo ${sims} × 20000: ${Math.round(performance.now() - started)} ms, longest slice ${Math.round(longest)} ms, heap ${peak} MB`)
  }
})

test('trade analysis cards and correlation', () => {
  const trades = generated(20000, 50)
  const plMap = new Map<number, number>()
  const input = {
    working: trades,
    all: trades,
    plMap,
    basis: 'open' as const,
    dayNames: ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'],
    winsWord: 'Wins',
    lossesWord: 'Losses',
  }
  for (const round of ['first', 'second']) {
    const started = performance.now()
    for (const kind of defaultSlots) analysisChart(kind, input, paletteFallbacks)
    periodRows(trades, plMap, 'open', 'All')
    console.log(`six cards and the year table over 20000 trades, ${round} run: ${Math.round(performance.now() - started)} ms`)
  }
  const c = performance.now()
  correlationMatrix(trades, plMap, { dimension: 'symbol', metric: 'pl', period: 'day', basis: 'close' })
  console.log(`correlation of 50 series: ${Math.round(performance.now() - c)} ms`)
})
