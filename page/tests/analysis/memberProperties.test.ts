// The members a reconstruction is told, over generated portfolios whose backtests share names,
// symbols and dates: a member is its backtest, so each backtest keeps its own contract estimate and
// the portfolio's curve can be the sum of its members' component series.
// @vitest-environment node
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { loadMembers, mergedTrades } from '../../src/analysis/portfolioMembers'
import { tradeMembers } from '../../src/charts/reconArgs'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import type { Trade } from '../../src/stats/records'
import { trade, utc } from '../fixtures/tradeFactory'

const RUNS = { seed: 85_2026, numRuns: 200 }
const HOUR = 3_600_000
const START = utc('2024-01-08 09:00')

// Each backtest's trades carry their backtest in the closing comment, which nothing under test reads.
const trades = (reportId: number) =>
  fc.array(
    fc.record({
      symbol: fc.constantFrom('EURUSD', 'XAUUSD', 'US500'),
      open: fc.integer({ min: 0, max: 6 }),
      hours: fc.integer({ min: 1, max: 3 }),
      comment: fc.constantFrom('grid', ''),
    }),
    { minLength: 1, maxLength: 4 },
  ).map((drawn) =>
    drawn.map(
      (d, i): Trade =>
        trade({
          ticket: i + 1,
          symbol: d.symbol,
          openTimeMs: START + d.open * HOUR,
          closeTimeMs: START + (d.open + d.hours) * HOUR,
          commentOpen: d.comment,
          commentClose: String(reportId),
          profit: 10,
          profitRaw: 10,
        }),
    ),
  )

const portfolios = fc.integer({ min: 1, max: 4 }).chain((count) => {
  const ids = Array.from({ length: count }, (_, i) => 11 + i * 7)
  return fc.record({
    ids: fc.constant(ids),
    // most backtests are saved under one name, as one expert's report from two brokers is
    names: fc.array(fc.constantFrom('Trend', 'Trend', 'Trend.html', ''), { minLength: count, maxLength: count }),
    deals: fc.tuple(...ids.map(trades)),
    items: fc.array(
      fc.record({
        report: fc.constantFrom(...ids),
        multiplier: fc.constantFrom(0.5, 1, 2),
        filter: fc.constantFrom(null, 'grid', 'EURUSD'),
      }),
      { minLength: 1, maxLength: 5 },
    ),
  })
})

function itemRow(item: { report: number; multiplier: number; filter: string | null }, order: number): PortfolioItemRow {
  const kind = item.filter === null ? null : item.filter === 'grid' ? 'comment' : 'symbol'
  return { portfolio_id: 1, report_id: item.report, multiplier: item.multiplier, sort_order: order, filter_kind: kind, filter_value: item.filter }
}

describe('the members of generated portfolios', () => {
  it('number the trades by backtest in order of first appearance, whatever the names', async () => {
    await fc.assert(
      fc.asyncProperty(portfolios, async (p) => {
        const reports = new Map(p.ids.map((id, i) => [id, { name: p.names[i], expert: 'TrendEA', deposit: 10_000 }]))
        const byId = new Map(p.ids.map((id, i) => [id, p.deals[i]]))
        const { members } = await loadMembers(p.items.map(itemRow), reports, async (id) => byId.get(id) ?? [])
        const merged = mergedTrades(members)
        const numbers = tradeMembers(merged)
        if (merged.length === 0) {
          expect(numbers).toBeUndefined()
          return
        }
        expect(numbers).toHaveLength(merged.length)
        const seen: string[] = []
        merged.forEach((t, i) => {
          const backtest = t.commentClose ?? ''
          if (!seen.includes(backtest)) seen.push(backtest)
          expect(numbers![i]).toBe(seen.indexOf(backtest))
        })
      }),
      RUNS,
    )
  })
})
