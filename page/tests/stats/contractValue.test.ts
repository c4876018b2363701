// The contract value a close takes its leg by: measured only as precisely as a close's cents
// allow, and where the close is, so that it follows a conversion rate through the whole run.
import { describe, expect, it } from 'vitest'
import { readDealRow } from '../../src/reports/mt5Deals'
import { pairDealLegs } from '../../src/stats/pairing'
import type { Deal } from '../../src/stats/records'

// [type, direction, volume, price, profit] at a time; each deal is its own order.
type Row = [timeMs: number, type: string, direction: string, volume: number, price: number, profit: number]

function deals(rows: Row[], symbol = 'BTCUSD'): Deal[] {
  return rows.map(([timeMs, type, direction, volume, price, profit], i) => {
    const time = new Date(timeMs).toISOString()
    const at = `${time.slice(0, 10).replaceAll('-', '.')} ${time.slice(11, 19)}`
    const cells = [at, i + 1, symbol, type, direction, volume, price, i + 1, 0, 0, profit, 0].map(String)
    const read = readDealRow(cells, i + 1)
    if (!read) throw new Error(`row ${i + 1} is no deal`)
    return read
  })
}

// [opening deal, closing deal] of every trade, by deal number
const pairs = (list: Deal[]) => pairDealLegs(list).map((p) => [p.open.dealId, p.close.dealId])

const at = (day: number, hour: number, minute = 0) => Date.UTC(2025, 0, day, hour, minute)
const inMonth = (month: number, day: number, hour: number, minute = 0) => Date.UTC(2025, month - 1, day, hour, minute)

describe('the contract value', () => {
  it('is not moved by a close of a few cents, so four shorts closed at once each take their own', () => {
    // F, G, H and I open at once and close at 17:10 at one price, each with its own move's profit;
    // before them a close of -0.02 over a 0.71 move at 0.02 lot would imply 1.41 a lot, not 1.00
    const list = deals([
      [at(2, 9), 'sell', 'in', 0.01, 90000, 0],
      [at(2, 10), 'buy', 'out', 0.01, 89800, 2],
      [at(2, 15), 'sell', 'in', 0.02, 89900, 0],
      [at(2, 16), 'buy', 'out', 0.02, 89900.71, -0.02],
      [at(2, 16, 20), 'sell', 'in', 0.01, 89907.3, 0],
      [at(2, 16, 30), 'sell', 'in', 0.01, 89923.84, 0],
      [at(2, 16, 40), 'sell', 'in', 0.01, 89998.89, 0],
      [at(2, 16, 50), 'sell', 'in', 0.01, 90043.39, 0],
      [at(2, 17, 10), 'buy', 'out', 0.01, 89860.06, 1.83],
      [at(2, 17, 10), 'buy', 'out', 0.01, 89860.06, 1.39],
      [at(2, 17, 10), 'buy', 'out', 0.01, 89860.06, 0.64],
      [at(2, 17, 10), 'buy', 'out', 0.01, 89860.06, 0.47],
    ])
    expect(pairs(list)).toEqual([
      [1, 2],
      [3, 4],
      [5, 12],
      [6, 11],
      [7, 10],
      [8, 9],
    ])
  })

  it.each<[string, number, number]>([
    ['a yen account while the dollar rises from 115 to 150 yen', 100000 * 115, 100000 * 150],
    ['a euro account while the euro falls from 1.13 to 0.96 dollars', 100000 / 1.13, 100000 / 0.96],
  ])('follows the rate through a run of a year: %s', (_name, first, last) => {
    // each week A (09:00) and B (10:00) are open at once; B closes first, then A
    const rows: Row[] = []
    const weeks = 50
    for (let w = 0; w < weeks; w++) {
      const value = first + ((last - first) * w) / (weeks - 1)
      const cents = (n: number) => Math.round(n * 100) / 100
      const day = 6 + 7 * w
      rows.push(
        [at(day, 9), 'buy', 'in', 0.1, 1.1, 0],
        [at(day, 10), 'buy', 'in', 0.1, 1.102, 0],
        [at(day, 11), 'sell', 'out', 0.1, 1.105, cents(0.003 * 0.1 * value)],
        [at(day, 15), 'sell', 'out', 0.1, 1.104, cents(0.004 * 0.1 * value)],
      )
    }
    const expected = Array.from({ length: weeks }, (_, w) => [
      [4 * w + 1, 4 * w + 4],
      [4 * w + 2, 4 * w + 3],
    ]).flat()
    expect(pairs(deals(rows))).toEqual(expected)
  })

  it('takes the leg nearest relative to its move when the rate moved past the value its neighbours agree on', () => {
    // a yen account: EURUSD's value is 100 000 dollars a lot at USDJPY, which stood at 141 around
    // the close of 10 March but at 139.3 in that close itself. Its +1 182.50 is the move of the
    // 3 or 4 March short; the 26 February one would give about 720. The close of 17 March (+288.72)
    // is the move of the 26 February short.
    const list = deals(
      [
        [inMonth(2, 26, 9), 'sell', 'in', 0.03, 1.08263, 0],
        [inMonth(3, 3, 9), 'sell', 'in', 0.03, 1.08377, 0],
        [inMonth(3, 4, 9), 'sell', 'in', 0.03, 1.08376, 0],
        [inMonth(3, 10, 8), 'buy', 'in', 0.01, 1.081, 0],
        [inMonth(3, 10, 9), 'sell', 'out', 0.01, 1.082, 141],
        [inMonth(3, 10, 10), 'buy', 'out', 0.03, 1.08094, 1182.5],
        [inMonth(3, 10, 10, 30), 'buy', 'in', 0.01, 1.081, 0],
        [inMonth(3, 10, 11), 'sell', 'out', 0.01, 1.082, 141],
        [inMonth(3, 17, 10), 'buy', 'out', 0.03, 1.08195, 288.72],
        [inMonth(3, 18, 10), 'buy', 'out', 0.03, 1.08, 1596.12],
      ],
      'EURUSD',
    )
    expect(pairs(list)).toEqual([
      [1, 9],
      [2, 6],
      [3, 10],
      [4, 5],
      [7, 8],
    ])
  })

  it.each<[string, number[], number[], number[][]]>([
    [
      'a close a cent off its move does not outvote the others: the -0.76 lies 0.81 cent from its move of -0.7681',
      [124249.53, 124376.32, 124483.48, 124655.45],
      [3.29, 1.57, 0.5, -0.76],
      [
        [1, 8],
        [2, 7],
        [3, 6],
        [4, 5],
      ],
    ],
    [
      // alone the -0.76 would put the value near 0.985, where the +3.29 would be the move of the
      // fifth short (3.3411) rather than of the fourth (3.2911)
      'a close more than a cent off its move is widened to what the closes beside it agree on: the -0.76 lies 1.31 cents from its move of -0.7731',
      [124249.03, 124376.32, 124483.48, 124655.45, 124660.45],
      [3.29, 3.34, 1.57, 0.5, -0.76],
      [
        [1, 10],
        [2, 9],
        [3, 8],
        [4, 6],
        [5, 7],
      ],
    ],
  ])('measures the value only as well as printed figures allow, of shorts closed at once at 124326.34: %s', (_name, opens, profits, expected) => {
    const rows = [
      ...opens.map((price, i): Row => [at(6, 9, 10 * i), 'sell', 'in', 0.01, price, 0]),
      ...profits.map((profit): Row => [at(6, 15, 40), 'buy', 'out', 0.01, 124326.34, profit]),
    ]
    expect(pairs(deals(rows))).toEqual(expected)
  })

  it('keeps the measure of a close whose figures lie far more than a cent from a value its neighbours only happen to meet at', () => {
    // a yen account, two longs a tick apart: the -2 307.31 is the first's move at 140.60 (the
    // second's needs 140.35), the +3 460.77 twelve hours later the second's at 141.26 (the first's
    // needs 140.45) and the +3 707.97 the first's at 141.26, the only leg that holds its volume
    const list = deals([
      [at(8, 1), 'buy', 'in', 0.18, 60327, 0],
      [at(8, 2), 'buy', 'in', 0.14, 60328, 0],
      [at(8, 5), 'sell', 'out', 0.03, 59780, -2307.31],
      [at(8, 17), 'sell', 'out', 0.14, 60503, 3460.77],
      [at(8, 17, 1), 'sell', 'out', 0.15, 60502, 3707.97],
    ])
    expect(pairDealLegs(list).map((p) => [p.close.dealId, ...p.parts.map((part) => part.deal.dealId)])).toEqual([
      [3, 1],
      [5, 1],
      [4, 2],
    ])
  })

  it('keeps a choice between legs whose predictions lie less than a cent apart where the value is well measured', () => {
    // two shorts 0.59 apart: at a value of 1 their closes at 59900 predict +1.0000 and +1.0059
    const list = deals([
      [at(7, 9), 'sell', 'in', 0.5, 61000, 0],
      [at(7, 10), 'buy', 'out', 0.5, 60000, 500],
      [at(7, 11), 'sell', 'in', 0.01, 60000, 0],
      [at(7, 12), 'sell', 'in', 0.01, 60000.59, 0],
      [at(7, 13), 'buy', 'out', 0.01, 59900, 1.01],
      [at(7, 14), 'buy', 'out', 0.01, 59900, 1],
      [at(7, 15), 'sell', 'in', 0.5, 60000, 0],
      [at(7, 16), 'buy', 'out', 0.5, 59000, 500],
    ])
    expect(pairs(list)).toEqual([
      [1, 2],
      [3, 6],
      [4, 5],
      [7, 8],
    ])
  })
})
