// Hedging accounts: several positions of one symbol open at once, closed in any order or one by
// another ("Close By"). A close takes the leg whose open price explains its profit.
import { describe, expect, it } from 'vitest'
import { readDealRow } from '../../src/reports/mt5Deals'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { pairDealLegs, pairDeals } from '../../src/stats/pairing'
import { round2 } from '../../src/stats/rounding'
import type { Deal } from '../../src/stats/records'
import { readFixture } from '../fixtures/readFixture'
import { utc } from '../fixtures/tradeFactory'

// [dealId, type, direction, volume, price, commission, profit]; deal n is at hour n, order n. The
// rows are read as a report's deal rows, so that a direction reads as the report prints it.
type Row = [number, string, string, number, number, number, number]

function deals(rows: Row[]): Deal[] {
  return rows.map(([dealId, type, direction, volume, price, commission, profit], i) => {
    const time = new Date(Date.UTC(2024, 4, 6, dealId)).toISOString()
    const at = `${time.slice(0, 10).replaceAll('-', '.')} ${time.slice(11, 19)}`
    const cells = [at, dealId, 'EURUSD', type, direction, volume, price, dealId, commission, 0, profit, 0].map(String)
    const read = readDealRow(cells, i + 1)
    if (!read) throw new Error(`row ${dealId} is no deal`)
    return read
  })
}

// [opening deal, closing deal, volume, net]
type Expected = [number, number, number, number]

function paired(list: Deal[]): Expected[] {
  const trades = pairDeals(list)
  return pairDealLegs(list).map((p, i): Expected => [p.open.dealId, p.close.dealId, round2(trades[i].volume), round2(trades[i].profit)])
}

describe('Close By', () => {
  it('closes both positions of the report, each with its own profit', () => {
    const report = parseMt5Report(readFixture('mt5-closeby-en.html'))
    const trades = pairDeals(report.deals)
    const hour = (ms: number) => new Date(ms).toISOString().slice(11, 16)
    expect(trades.map((t) => [t.type, hour(t.openTimeMs), hour(t.closeTimeMs), round2(t.profit)])).toEqual([
      ['buy', '09:00', '12:00', 19.5],
      ['sell', '10:00', '12:00', -0.5],
      ['buy', '13:00', '14:00', 9],
    ])
    expect(round2(trades.reduce((s, t) => s + t.profit, 0))).toBe(28)
    expect(report.deals[report.deals.length - 1].balance).toBe(1028)
  })

  it.each<[string, Row[], Expected[]]>([
    [
      'one buy by one sell, the sell out by carrying the profit',
      [
        [1, 'buy', 'in', 0.1, 1.07, -0.5, 0],
        [2, 'sell', 'in', 0.1, 1.072, -0.5, 0],
        [3, 'sell', 'out by', 0.1, 1.072, 0, 20],
        [4, 'buy', 'out by', 0.1, 1.072, 0, 0],
      ],
      [
        [1, 3, 0.1, 19.5],
        [2, 4, 0.1, -0.5],
      ],
    ],
    [
      'the younger of two buys by a sell, told by the profit',
      [
        [1, 'buy', 'in', 0.1, 1.07, 0, 0],
        [2, 'buy', 'in', 0.1, 1.075, 0, 0],
        [3, 'sell', 'in', 0.1, 1.078, 0, 0],
        [4, 'sell', 'out by', 0.1, 1.078, 0, 30],
        [5, 'buy', 'out by', 0.1, 1.078, 0, 0],
        [6, 'sell', 'out', 0.1, 1.08, 0, 100],
      ],
      [
        [1, 6, 0.1, 100],
        [2, 4, 0.1, 30],
        [3, 5, 0.1, 0],
      ],
    ],
  ])('%s', (_name, rows, expected) => {
    expect(paired(deals(rows))).toEqual(expected)
  })
})

describe('the leg a close takes', () => {
  it('reads the report of two buys closed youngest first', () => {
    const report = parseMt5Report(readFixture('mt5-hedging-en.html'))
    const trades = pairDeals(report.deals)
    expect(trades.map((t) => [t.type, t.openTimeMs, t.closeTimeMs, round2(t.volume), round2(t.profit)])).toEqual([
      ['buy', utc('2024-05-06 09:00'), utc('2024-05-06 15:00'), 0.1, -11],
      ['buy', utc('2024-05-06 10:00'), utc('2024-05-06 11:00'), 0.2, 38],
    ])
  })

  it.each<[string, Row[], Expected[]]>([
    [
      'two buys of one volume, the younger closed first',
      [
        [1, 'buy', 'in', 0.1, 1.07, -0.5, 0],
        [2, 'buy', 'in', 0.1, 1.071, -0.5, 0],
        [3, 'sell', 'out', 0.1, 1.073, -0.5, 20],
        [4, 'sell', 'out', 0.1, 1.069, -0.5, -10],
      ],
      [
        [1, 4, 0.1, -11],
        [2, 3, 0.1, 19],
      ],
    ],
    [
      'two sells, the younger closed first',
      [
        [1, 'sell', 'in', 0.1, 1.07, 0, 0],
        [2, 'sell', 'in', 0.1, 1.072, 0, 0],
        [3, 'buy', 'out', 0.1, 1.069, 0, 30],
        [4, 'buy', 'out', 0.1, 1.071, 0, -10],
      ],
      [
        [1, 4, 0.1, -10],
        [2, 3, 0.1, 30],
      ],
    ],
    [
      'four shorts closed out of order, a contract of one',
      [
        [1, 'sell', 'in', 0.5, 60000, 0, 0],
        [2, 'sell', 'in', 0.5, 60400, 0, 0],
        [3, 'sell', 'in', 0.5, 61000, 0, 0],
        [4, 'sell', 'in', 0.5, 61800, 0, 0],
        [5, 'buy', 'out', 0.5, 61300, 0, 250],
        [6, 'buy', 'out', 0.5, 60500, 0, -50],
        [7, 'buy', 'out', 0.5, 59900, 0, 50],
        [8, 'buy', 'out', 0.5, 59500, 0, 750],
      ],
      [
        [1, 7, 0.5, 50],
        [2, 6, 0.5, -50],
        [3, 8, 0.5, 750],
        [4, 5, 0.5, 250],
      ],
    ],
    [
      'two sells a tick apart at the smallest lot, told apart by a cent',
      [
        [1, 'sell', 'in', 0.01, 1.08, 0, 0],
        [2, 'sell', 'in', 0.01, 1.08001, 0, 0],
        [3, 'buy', 'out', 0.01, 1.08102, 0, -1.01],
        [4, 'buy', 'out', 0.01, 1.08101, 0, -1.01],
      ],
      [
        [1, 4, 0.01, -1.01],
        [2, 3, 0.01, -1.01],
      ],
    ],
    [
      'equal open prices, the oldest first',
      [
        [1, 'buy', 'in', 0.1, 1.07, 0, 0],
        [2, 'buy', 'in', 0.1, 1.07, 0, 0],
        [3, 'sell', 'out', 0.1, 1.072, 0, 20],
        [4, 'sell', 'out', 0.1, 1.069, 0, -10],
      ],
      [
        [1, 3, 0.1, 20],
        [2, 4, 0.1, -10],
      ],
    ],
    [
      'a profit of 0 with no contract value known, the oldest first',
      [
        [1, 'buy', 'in', 0.1, 1.07, 0, 0],
        [2, 'buy', 'in', 0.1, 1.071, 0, 0],
        [3, 'sell', 'out', 0.1, 1.071, 0, 0],
        [4, 'sell', 'out', 0.1, 1.07, 0, 0],
      ],
      [
        [1, 3, 0.1, 0],
        [2, 4, 0.1, 0],
      ],
    ],
    [
      'a profit converted at a drifting rate',
      [
        [1, 'buy', 'in', 0.1, 150, 0, 0],
        [2, 'buy', 'in', 0.1, 151, 0, 0],
        [3, 'sell', 'out', 0.1, 153, 0, 130.72],
        [4, 'buy', 'in', 0.1, 154, 0, 0],
        [5, 'sell', 'out', 0.1, 156, 0, 384.62],
        [6, 'sell', 'out', 0.1, 157, 0, 191.08],
      ],
      [
        [1, 5, 0.1, 384.62],
        [2, 3, 0.1, 130.72],
        [4, 6, 0.1, 191.08],
      ],
    ],
    [
      'a leg smaller than the close is not taken, though its price explains the profit',
      [
        [1, 'buy', 'in', 0.1, 1.07, 0, 0],
        [2, 'sell', 'out', 0.1, 1.071, 0, 10],
        [3, 'buy', 'in', 0.2, 1.07, 0, 0],
        [4, 'buy', 'in', 0.1, 1.072, 0, 0],
        [5, 'buy', 'in', 0.3, 1.072, 0, 0],
        [6, 'sell', 'out', 0.2, 1.074, 0, 40],
        [7, 'sell', 'out', 0.1, 1.073, 0, 10],
        [8, 'sell', 'out', 0.2, 1.075, 0, 100],
        [9, 'sell', 'out', 0.1, 1.075, 0, 30],
      ],
      [
        [1, 2, 0.1, 10],
        [3, 8, 0.2, 100],
        [4, 7, 0.1, 10],
        [5, 6, 0.2, 40],
        [5, 9, 0.1, 30],
      ],
    ],
    [
      'a leg smaller than a close gives the value no vote from it',
      [
        [1, 'buy', 'in', 0.1, 1.074, 0, 0],
        [2, 'buy', 'in', 0.2, 1.073, 0, 0],
        [3, 'sell', 'out', 0.2, 1.075, 0, 40],
        [4, 'buy', 'in', 0.1, 1.073, 0, 0],
        [5, 'sell', 'out', 0.1, 1.075, 0, 20],
        [6, 'sell', 'out', 0.1, 1.074, 0, 0],
      ],
      [
        [1, 6, 0.1, 0],
        [2, 3, 0.2, 40],
        [4, 5, 0.1, 20],
      ],
    ],
    [
      'a reversal closes the oldest leg first, whatever leg its profit fits',
      [
        [1, 'buy', 'in', 0.1, 1.07, 0, 0],
        [2, 'sell', 'out', 0.1, 1.071, 0, 10],
        [3, 'buy', 'in', 0.1, 1.07, 0, 0],
        [4, 'buy', 'in', 0.2, 1.072, 0, 0],
        [5, 'sell', 'in/out', 0.1, 1.074, 0, 20],
        [6, 'sell', 'out', 0.2, 1.075, 0, 60],
      ],
      [
        [1, 2, 0.1, 10],
        [3, 5, 0.1, 20],
        [4, 6, 0.2, 60],
      ],
    ],
    [
      'a reversal gives the value no vote from the volume it opens, so two buys held at once are told apart',
      // counted at its whole 0.2 lot, the reversal's +10 would imply half the value, the value at
      // which the +10 of deal 4 fits the buy of deal 3
      [
        [1, 'sell', 'in', 0.1, 1.1, 0, 0],
        [2, 'buy', 'in/out', 0.2, 1.099, 0, 10],
        [3, 'buy', 'in', 0.1, 1.098, 0, 0],
        [4, 'sell', 'out', 0.1, 1.1, 0, 10],
        [5, 'sell', 'out', 0.1, 1.101, 0, 30],
      ],
      [
        [1, 2, 0.1, 10],
        [2, 4, 0.1, 10],
        [3, 5, 0.1, 30],
      ],
    ],
    [
      'netting legs closed at their average price stay first in first out',
      [
        [1, 'buy', 'in', 0.1, 1.07, 0, 0],
        [2, 'buy', 'in', 0.1, 1.071, 0, 0],
        [3, 'sell', 'out', 0.1, 1.0725, 0, 20],
        [4, 'sell', 'out', 0.1, 1.0745, 0, 40],
      ],
      [
        [1, 3, 0.1, 20],
        [2, 4, 0.1, 40],
      ],
    ],
  ])('%s', (_name, rows, expected) => {
    expect(paired(deals(rows))).toEqual(expected)
  })
})
