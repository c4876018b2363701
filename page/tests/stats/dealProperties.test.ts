// The pairing's rules over generated netting histories (any mix of in, out and in/out, partial
// volumes, several symbols, costs on every deal), checked against what the generator closed.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { pairDeals } from '../../src/stats/pairing'
import type { Deal, Trade } from '../../src/stats/records'
import { histories, inCents, type History } from '../fixtures/dealHistory'

const RUNS = { seed: 52_2026, numRuns: 200 }

// Each deal has a price of its own, so a trade names its opening and closing deal by price.
function dealAt(deals: Deal[], price: number): Deal {
  const found = deals.find((d) => d.type !== 'balance' && d.price === price)
  if (!found) throw new Error(`no deal at ${price}`)
  return found
}

function closedBy(history: History, trades: Trade[]) {
  return history.closed.map((c) => {
    const own = trades.filter((t) => dealAt(history.deals, t.closePrice).dealId === c.dealId)
    return { ...c, trades: own, hundredths: own.reduce((s, t) => s + Math.round(t.volume * 100), 0), want: c.hundredths }
  })
}

describe('the pairing of generated histories', () => {
  it("nets the trades to the sum of every deal's profit, commission and swap", () => {
    fc.assert(
      fc.property(histories, (h) => {
        const trades = pairDeals(h.deals)
        const dealt = h.deals.filter((d) => d.type !== 'balance').reduce((s, d) => s + inCents(d.profit + d.commission + d.swap), 0)
        expect(trades.reduce((s, t) => s + inCents(t.profit), 0)).toBe(dealt)
        expect(inCents(h.deals[h.deals.length - 1].balance) - inCents(h.deals[0].balance)).toBe(dealt)
      }),
      RUNS,
    )
  })

  it('gives every trade the side of the position it closed, which is the type of the deal that opened it', () => {
    fc.assert(
      fc.property(histories, (h) => {
        const trades = pairDeals(h.deals)
        for (const c of closedBy(h, trades)) {
          for (const t of c.trades) {
            expect(t.type).toBe(c.side)
            expect(dealAt(h.deals, t.openPrice).type).toBe(c.side)
          }
        }
      }),
      RUNS,
    )
  })

  it('makes one trade per closing deal, of exactly the volume it closed and never more than was open', () => {
    fc.assert(
      fc.property(histories, (h) => {
        const trades = pairDeals(h.deals)
        expect(trades).toHaveLength(h.closed.length)
        for (const c of closedBy(h, trades)) {
          expect(c.trades).toHaveLength(1)
          expect(c.hundredths).toBe(c.want)
        }
      }),
      RUNS,
    )
  })
})
