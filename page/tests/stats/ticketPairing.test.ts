// MetaTrader 4 reports pair by ticket: each close row with its own order's opening, at the volume it
// closed, whatever another open order's price would explain.
import fc from 'fast-check'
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
const stampOf = (ms: number) => hhmm(ms).replaceAll('-', '.')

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

  it("closes its own order whole with a close row whose size reads as none, whatever another open order's price would explain", () => {
    const text = report([
      ['2024.03.04 07:00', 'buy', 5, '0.10', '1.10000'],
      ['2024.03.04 09:00', 'buy', 6, '0.10', '1.10100'],
      ['2024.03.04 11:00', 'close', 6, '', '1.10200', '20.00'],
      ['2024.03.04 15:00', 'close', 5, '0.10', '1.10300', '30.00'],
    ])
    expect(rows(text)).toEqual([
      'buy 0.1 2024-03-04 07:00 1.1 → 2024-03-04 15:00 1.103 30',
      'buy 0.1 2024-03-04 09:00 1.101 → 2024-03-04 11:00 1.102 20',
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

// Generated MetaTrader 4 runs: orders of both sides open at once, closed in any order, some only in
// part (the rest printed as a new order under a new ticket at the close's time, at the order's open
// price), each close's profit its move times its volume and contract value plus its swap.
interface OrderStep {
  close: boolean
  part: boolean
  buy: boolean
  lots: number
  pick: number
  ticks: number
  swap: number
  gapMinutes: number
}

const orderSteps = fc.array(
  fc.record({
    close: fc.boolean(),
    part: fc.boolean(),
    buy: fc.boolean(),
    lots: fc.integer({ min: 2, max: 30 }),
    pick: fc.nat({ max: 7 }),
    ticks: fc.integer({ min: -300, max: 300 }),
    swap: fc.integer({ min: -500, max: 0 }),
    gapMinutes: fc.integer({ min: 1, max: 600 }),
  }),
  { minLength: 1, maxLength: 25 },
)

interface Ticket {
  ticket: number
  kind: string
  time: string
  price: number
  lots: number
}

function mt4Run(steps: OrderStep[]): { text: string; expected: string[] } {
  const rows: OrderRow[] = []
  const expected: string[] = []
  const open: Ticket[] = []
  let minutes = 0
  let ticket = 1
  const stamp = () => {
    const t = new Date(Date.UTC(2024, 0, 1) + minutes * 60000).toISOString()
    return `${t.slice(0, 10).replaceAll('-', '.')} ${t.slice(11, 16)}`
  }
  const closeRow = (o: Ticket, lots: number, ticks: number, swap: number) => {
    const price = Number((1.08 + ticks / 100000).toFixed(5))
    const profit = (Math.round(((price - o.price) * (o.kind === 'buy' ? 1 : -1) * lots * 1000 + swap / 100) * 100) / 100).toFixed(2)
    rows.push([stamp(), 'close', o.ticket, (lots / 100).toFixed(2), price.toFixed(5), profit])
    expected.push(`${o.kind} ${lots / 100} ${o.time} ${o.price} → ${stamp()} ${price}`)
  }
  for (const s of steps) {
    minutes += s.gapMinutes
    if (!s.close || open.length === 0) {
      const o = { ticket: ticket++, kind: s.buy ? 'buy' : 'sell', time: stamp(), price: Number((1.08 + s.ticks / 100000).toFixed(5)), lots: s.lots }
      rows.push([o.time, o.kind, o.ticket, (o.lots / 100).toFixed(2), o.price.toFixed(5)])
      open.push(o)
      continue
    }
    const o = open.splice(s.pick % open.length, 1)[0]
    const lots = s.part ? Math.max(1, Math.floor(o.lots / 2)) : o.lots
    closeRow(o, lots, s.ticks, s.swap)
    if (lots < o.lots) {
      const rest = { ticket: ticket++, kind: o.kind, time: stamp(), price: o.price, lots: o.lots - lots }
      rows.push([rest.time, rest.kind, rest.ticket, (rest.lots / 100).toFixed(2), rest.price.toFixed(5)])
      open.push(rest)
    }
  }
  for (const o of open.reverse()) {
    minutes += 1
    closeRow(o, o.lots, 17, -100)
  }
  return { text: report(rows), expected }
}

describe('the pairing of generated MetaTrader 4 runs', () => {
  it("pairs every close row with its own ticket's opening, at the volume it closed", () => {
    fc.assert(
      fc.property(orderSteps, (steps) => {
        const { text, expected } = mt4Run(steps)
        const trades = pairDeals(parseMt4Report(text).deals).map(
          (t) => `${t.type} ${round2(t.volume)} ${stampOf(t.openTimeMs)} ${t.openPrice} → ${stampOf(t.closeTimeMs)} ${t.closePrice}`,
        )
        expect(trades.sort()).toEqual(expected.sort())
      }),
      { seed: 7303, numRuns: 200 },
    )
  })
})
