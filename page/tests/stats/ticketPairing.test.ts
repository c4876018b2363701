// MetaTrader 4 reports pair by ticket: each close row with its own order's opening, at the volume it
// closed, whatever another open order's price would explain.
import { describe, expect, it } from 'vitest'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { pairDeals } from '../../src/stats/pairing'
import { round2 } from '../../src/stats/rounding'
import { mt4Page } from '../fixtures/reportHtml'

// [time, kind, ticket, size, price, profit]
type OrderRow = [string, string, number, string, string, string?]

function report(rows: OrderRow[]): string {
  let balance = 100_000
  const orders = rows.map(([time, kind, ticket, size, price, profit], i) => {
    if (profit !== undefined) balance += Math.round(Number(profit) * 100)
    const result = profit === undefined ? ['', ''] : [profit, (balance / 100).toFixed(2)]
    return [String(i + 1), time, kind, String(ticket), size, price, '0.00000', '0.00000', ...result]
  })
  return mt4Page([['Symbol', 'EURUSD (Euro vs US Dollar)'], ['Initial deposit', '1000.00']], orders)
}

const hhmm = (ms: number) => new Date(ms).toISOString().slice(0, 16).replace('T', ' ')

function rows(text: string): string[] {
  return pairDeals(parseMt4Report(text).deals).map(
    (t) => `${t.type} ${round2(t.volume)} ${hhmm(t.openTimeMs)} ${t.openPrice} → ${hhmm(t.closeTimeMs)} ${t.closePrice} ${round2(t.profit)}`,
  )
}

describe('the pairing of a MetaTrader 4 report', () => {
  it("closes each order's own opening, though its profit, swap included, fits another open order", () => {
    const text = report([
      ['2024.03.04 07:00', 'buy', 5, '0.10', '1.10000'],
      ['2024.03.04 08:00', 'close', 5, '0.10', '1.10100', '10.00'],
      ['2024.03.04 09:00', 'buy', 6, '0.10', '1.10100'],
      ['2024.03.04 10:00', 'buy', 7, '0.10', '1.10050'],
      ['2024.03.04 11:00', 'close', 7, '0.10', '1.10300', '20.00'],
      ['2024.03.04 15:00', 'close', 6, '0.10', '1.10400', '30.00'],
    ])
    expect(rows(text)).toEqual([
      'buy 0.1 2024-03-04 07:00 1.1 → 2024-03-04 08:00 1.101 10',
      'buy 0.1 2024-03-04 09:00 1.101 → 2024-03-04 15:00 1.104 30',
      'buy 0.1 2024-03-04 10:00 1.1005 → 2024-03-04 11:00 1.103 20',
    ])
  })

  it('closes a partly closed order at the volume closed, and the rest under its new ticket', () => {
    const text = report([
      ['2017.08.23 19:59', 'buy', 10, '0.46', '17.002'],
      ['2017.08.24 10:00', 'close', 10, '0.20', '17.100', '98.00'],
      ['2017.08.24 10:00', 'buy', 11, '0.26', '17.002'],
      ['2019.12.20 17:00', 'buy', 45, '0.46', '17.015'],
      ['2019.12.23 14:57', 'close', 45, '0.46', '17.288', '119.12'],
      ['2019.12.24 09:00', 'close', 11, '0.26', '17.300', '387.40'],
    ])
    expect(rows(text)).toEqual([
      'buy 0.2 2017-08-23 19:59 17.002 → 2017-08-24 10:00 17.1 98',
      'buy 0.26 2017-08-24 10:00 17.002 → 2019-12-24 09:00 17.3 387.4',
      'buy 0.46 2019-12-20 17:00 17.015 → 2019-12-23 14:57 17.288 119.12',
    ])
  })
})
