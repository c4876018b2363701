// An in/out deal closes the open opposite volume, oldest first, and opens the rest as a new
// position; every deal's profit, commission and swap lands in exactly one trade.
import { describe, expect, it } from 'vitest'
import { pairDealLegs, pairDeals } from '../../src/stats/pairing'
import { round2 } from '../../src/stats/rounding'
import type { Deal } from '../../src/stats/records'
import { deal, utc } from '../fixtures/tradeFactory'

// [dealId, type, direction, volume, commission, swap, profit]; deal n is at time n, order n.
type Row = [number, string, string, number, number, number, number]

function deals(rows: Row[]): Deal[] {
  return rows.map(([dealId, type, direction, volume, commission, swap, profit]) =>
    deal({ dealId, orderId: dealId, timeMs: dealId * 1000, type, direction, volume, commission, swap, profit }),
  )
}

// [ticket, type, opening deal, closing deal, volume, net]
type Expected = [number, string, number, number, number, number]

const cases: [string, Row[], Expected[]][] = [
  [
    'a long reversed to a short, the short closed',
    [
      [1, 'buy', 'in', 0.1, -0.5, 0, 0],
      [2, 'sell', 'in/out', 0.3, -1.5, -0.2, 12],
      [3, 'buy', 'out', 0.2, -1, 0, -4],
    ],
    [
      [1, 'buy', 1, 2, 0.1, 9.8],
      [2, 'sell', 2, 3, 0.2, -5],
    ],
  ],
  [
    'a partial close, a reversal of the rest, the short closed in two parts',
    [
      [2, 'buy', 'in', 0.1, -0.5, 0, 0],
      [3, 'sell', 'out', 0.04, -0.2, 0, 8],
      [4, 'sell', 'in/out', 0.16, -0.8, -0.4, 18],
      [5, 'buy', 'out', 0.05, -0.25, 0, 10],
      [6, 'buy', 'out', 0.05, -0.25, -0.2, -10],
    ],
    [
      [2, 'buy', 2, 3, 0.04, 7.3],
      [4, 'buy', 2, 4, 0.06, 16.8],
      [5, 'sell', 4, 5, 0.05, 9.75],
      [6, 'sell', 4, 6, 0.05, -10.45],
    ],
  ],
  [
    'two longs reversed by one deal, the oldest closed first',
    [
      [1, 'buy', 'in', 0.1, -0.5, 0, 0],
      [2, 'buy', 'in', 0.2, -1, 0, 0],
      [3, 'sell', 'in/out', 0.4, -2, 0, 30],
      [4, 'buy', 'out', 0.1, -0.5, -0.1, 5],
    ],
    [
      [1, 'buy', 1, 3, 0.3, 26.5],
      [3, 'sell', 3, 4, 0.1, 4.4],
    ],
  ],
  [
    'a reversal reversed again',
    [
      [1, 'sell', 'in', 0.1, -0.5, 0, 0],
      [2, 'buy', 'in/out', 0.3, -1.5, 0, -12],
      [3, 'sell', 'in/out', 0.4, -2, -0.3, 20],
      [4, 'buy', 'out', 0.2, -1, 0, 6],
    ],
    [
      [1, 'sell', 1, 2, 0.1, -14],
      [2, 'buy', 2, 3, 0.2, 17.7],
      [3, 'sell', 3, 4, 0.2, 5],
    ],
  ],
  [
    'an in/out smaller than the open volume only closes part of it',
    [
      [1, 'buy', 'in', 0.5, -2.5, 0, 0],
      [2, 'sell', 'in/out', 0.2, -1, 0, 4],
      [3, 'sell', 'out', 0.3, -1.5, 0, 6],
    ],
    [
      [1, 'buy', 1, 2, 0.2, 0.5],
      [3, 'buy', 1, 3, 0.3, 4.5],
    ],
  ],
  [
    'an in/out with nothing open, closed by a later out',
    [
      [1, 'sell', 'in/out', 0.1, -0.5, 0, 0],
      [2, 'buy', 'out', 0.1, -0.5, -0.1, 10],
    ],
    [[1, 'sell', 1, 2, 0.1, 8.9]],
  ],
  [
    'a close of no volume closes nothing and stands as a trade of its own',
    [
      [1, 'buy', 'in', 0.1, -0.5, 0, 0],
      [2, 'sell', 'out', 0, 0, 0, 0],
      [3, 'sell', 'out', 0.1, -0.5, 0, 10],
    ],
    [
      [1, 'buy', 1, 3, 0.1, 9],
      [2, 'sell', 2, 2, 0, 0],
    ],
  ],
  [
    'a reversal of no volume closes nothing and opens nothing',
    [
      [1, 'buy', 'in', 0.1, -0.5, 0, 0],
      [2, 'sell', 'in/out', 0, -0.1, 0, 0],
      [3, 'sell', 'out', 0.1, -0.5, 0, 10],
    ],
    [
      [1, 'buy', 1, 3, 0.1, 9],
      [2, 'sell', 2, 2, 0, -0.1],
    ],
  ],
]

describe('reversals', () => {
  it('opens the whole volume of an in/out deal with nothing open', () => {
    const list = [
      deal({ dealId: 1, orderId: 1, timeMs: utc('2024-03-04 09:00'), type: 'sell', direction: 'in/out', volume: 0.1, commission: -0.5 }),
      deal({ dealId: 2, orderId: 2, timeMs: utc('2024-03-04 13:00'), type: 'buy', direction: 'out', volume: 0.1, commission: -0.5, swap: -0.1, profit: 10 }),
    ]
    const trades = pairDeals(list)
    expect(trades.map((t) => [t.type, t.openTimeMs, t.closeTimeMs, round2(t.volume), round2(t.profit)])).toEqual([
      ['sell', utc('2024-03-04 09:00'), utc('2024-03-04 13:00'), 0.1, 8.9],
    ])
  })


  it.each(cases)('%s', (_name, rows, expected) => {
    const list = deals(rows)
    const legs = pairDealLegs(list)
    const trades = pairDeals(list)
    expect(
      trades.map((t, i): Expected => [t.ticket, t.type, legs[i].open.dealId, legs[i].close.dealId, round2(t.volume), round2(t.profit)]),
    ).toEqual(expected)
  })

  it.each(cases)('puts every deal of %s in exactly one trade', (_name, rows) => {
    const list = deals(rows)
    const trades = pairDeals(list)
    const money = (pick: (d: Deal) => number) => round2(list.reduce((s, d) => s + pick(d), 0))
    const traded = (pick: (t: (typeof trades)[number]) => number) => round2(trades.reduce((s, t) => s + pick(t), 0))
    expect([traded((t) => t.commission), traded((t) => t.swap), traded((t) => t.profitRaw), traded((t) => t.profit)]).toEqual([
      money((d) => d.commission),
      money((d) => d.swap),
      money((d) => d.profit),
      money((d) => d.profit + d.commission + d.swap),
    ])
    expect(new Set(trades.map((t) => t.ticket)).size).toBe(trades.length)
  })
})
