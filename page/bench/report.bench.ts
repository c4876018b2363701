// Times parsing and statistics on a generated 40,000-deal tester report.
// Run by hand: npx vitest run --config bench/vitest.config.ts (LRV_BENCH_DEALS to change the size).
import { test } from 'vitest'
import { largeMt5Report } from '../tests/fixtures/largeMt5Report'
import { parseMt5Report } from '../src/reports/mt5Report'
import { pairDeals } from '../src/stats/pairing'
import { filterTrades } from '../src/stats/filters'
import { computeStats } from '../src/stats/stats'
import { defaultAnalysisSettings } from '../src/stats/analysisSettings'

const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)

test(`parse and measure a ${dealCount}-deal report`, () => {
  const html = largeMt5Report(dealCount)
  let t = performance.now()
  const report = parseMt5Report(html)
  const parseMs = performance.now() - t
  if (!report.ok) throw new Error(`the generated report did not parse: ${report.errors.join('; ')}`)

  t = performance.now()
  const settings = defaultAnalysisSettings()
  const trades = filterTrades(pairDeals(report.deals), settings)
  const stats = computeStats(trades, report.meta.deposit ?? 0)
  const statsMs = performance.now() - t

  console.log(`deals: ${report.deals.length}, trades: ${trades.length}, net: ${stats.netProfit}`)
  console.log(`parse: ${parseMs.toFixed(0)} ms`)
  console.log(`pairing, filters and statistics: ${statsMs.toFixed(0)} ms`)
})
