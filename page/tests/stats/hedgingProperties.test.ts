// The pairing's rules over generated hedging histories: both sides open at once, closes in any
// order and by any volume, Close By pairs, an "out" with nothing open, closing deals whose order
// repeats an older opener's.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { itemTrades } from '../../src/analysis/portfolioMembers'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import { pairDealLegs, pairDeals } from '../../src/stats/pairing'
import type { Deal, Trade } from '../../src/stats/records'
import { CONTRACT, SYMBOLS, hedgingHistories, worldHedgingRuns } from '../fixtures/hedgingHistory'
import { inCents } from '../fixtures/dealHistory'

const RUNS = { seed: 62_2026, numRuns: 300 }

const trading = (deals: Deal[]) => deals.filter((d) => d.type !== 'balance')
const netCents = (trades: readonly Trade[]) => trades.reduce((s, t) => s + inCents(t.profit), 0)

function part(kind: 'comment' | 'symbol', value: string): PortfolioItemRow {
  return { portfolio_id: 1, report_id: 1, multiplier: 1, sort_order: 0, filter_kind: kind, filter_value: value }
}

describe('the pairing of generated hedging histories', () => {
  it("nets the trades to the sum of every deal's profit, commission and swap, and to the last balance", () => {
    fc.assert(
      fc.property(hedgingHistories, (deals) => {
        const dealt = trading(deals).reduce((s, d) => s + inCents(d.profit + d.commission + d.swap), 0)
        expect(netCents(pairDeals(deals))).toBe(dealt)
        expect(inCents(deals[deals.length - 1].balance - deals[0].balance)).toBe(dealt)
      }),
      RUNS,
    )
  })

  it('closes no opening deal by more than its volume', () => {
    fc.assert(
      fc.property(hedgingHistories, (deals) => {
        const closed = new Map<number, number>()
        for (const legs of pairDealLegs(deals)) {
          for (const p of legs.parts) closed.set(p.deal.dealId, (closed.get(p.deal.dealId) ?? 0) + Math.round(p.volume * 100))
        }
        for (const d of trading(deals)) expect(closed.get(d.dealId) ?? 0).toBeLessThanOrEqual(Math.round(d.volume * 100))
      }),
      RUNS,
    )
  })

  it("gives every trade the profit of its own open and close prices and volume, to the report's cent", () => {
    fc.assert(
      fc.property(hedgingHistories, (deals) => {
        const legs = pairDealLegs(deals)
        pairDeals(deals).forEach((t, i) => {
          // an "out" with nothing open has no open price of its own
          if (legs[i].open === legs[i].close) return
          const sign = t.type === 'buy' ? 1 : -1
          const moved = (t.closePrice - t.openPrice) * sign * t.volume * CONTRACT[SYMBOLS.indexOf(t.symbol)]
          const shown = `${t.type} ${t.openPrice} → ${t.closePrice} × ${t.volume}: ${t.profitRaw}`
          expect(Math.abs(moved - t.profitRaw), shown).toBeLessThanOrEqual(0.0051)
        })
      }),
      RUNS,
    )
  })

  it("gives every trade, in dollars, euros or yen at a drifting rate, at shared open prices and with closes a cent off, the profit of its own prices and volume at its close's rate, within a cent, where every close measures the value", () => {
    fc.assert(
      fc.property(worldHedgingRuns, ({ deals, values }) => {
        // a close of a few cents measures the value too little to tell legs apart by
        fc.pre(deals.every((d) => d.direction !== 'out' || d.profit === 0 || Math.abs(d.profit) >= 0.1))
        const legs = pairDealLegs(deals)
        pairDeals(deals).forEach((t, i) => {
          if (legs[i].open === legs[i].close) return
          const sign = t.type === 'buy' ? 1 : -1
          const moved = (t.closePrice - t.openPrice) * sign * t.volume * (values.get(legs[i].close.dealId) ?? NaN)
          const shown = `${t.type} ${t.openPrice} → ${t.closePrice} × ${t.volume}: ${t.profitRaw}`
          expect(Math.abs(moved - t.profitRaw), shown).toBeLessThanOrEqual(0.0151)
        })
      }),
      { ...RUNS, numRuns: 1000 },
    )
  })

  it('splits the whole into its comment and symbol components without a cent lost', () => {
    fc.assert(
      fc.property(hedgingHistories, (deals) => {
        const trades = pairDeals(deals)
        const whole = netCents(trades)
        const symbols = [...new Set(trades.map((t) => t.symbol))]
        const comments = [...new Set(trades.map((t) => t.commentOpen ?? ''))]
        expect(symbols.reduce((s, v) => s + netCents(itemTrades(trades, part('symbol', v))), 0)).toBe(whole)
        expect(comments.reduce((s, v) => s + netCents(itemTrades(trades, part('comment', v))), 0)).toBe(whole)
      }),
      RUNS,
    )
  })
})
