import { describe, expect, it } from 'vitest'
import { makeTrade, pairDealLegs, pairDeals } from '../../src/stats/pairing'
import type { Deal } from '../../src/stats/records'
import { deal } from '../fixtures/tradeFactory'

describe('makeTrade', () => {
  const open = deal({ dealId: 10, timeMs: 1000, price: 1.1, volume: 0.5, commission: -1, swap: -0.5, comment: 'a', type: 'sell' })
  const close = deal({ dealId: 11, timeMs: 2000, price: 1.2, volume: 0.3, commission: -2, swap: -0.25, profit: 40, comment: 'b', direction: 'out', type: 'buy' })

  it('takes the legs from the opening and the closing deal', () => {
    expect(makeTrade(open, close)).toEqual({
      ticket: 10,
      symbol: 'EURUSD',
      type: 'sell',
      openTimeMs: 1000,
      openPrice: 1.1,
      closeTimeMs: 2000,
      closePrice: 1.2,
      volume: 0.5,
      commission: -3,
      swap: -0.75,
      profit: 40 - 1 - 2 - 0.5 - 0.25,
      profitRaw: 40,
      commentOpen: 'a',
      commentClose: 'b',
      closeSeq: close.dealId,
    })
  })

  it.each<[string | null, string | null, string]>([
    ['EURUSD', 'GBPUSD', 'EURUSD'],
    [null, 'GBPUSD', 'GBPUSD'],
    [null, null, 'UNKNOWN'],
  ])('symbol of open %s and close %s is %s', (a, b, expected) => {
    expect(makeTrade({ ...open, symbol: a }, { ...close, symbol: b }).symbol).toBe(expected)
  })

  it('takes the closing volume when the opening volume is 0', () => {
    expect(makeTrade({ ...open, volume: 0 }, close).volume).toBe(0.3)
  })

  it('counts the costs of a deal that is both legs twice', () => {
    const t = makeTrade(close, close)
    expect([t.commission, t.swap, t.profit, t.profitRaw]).toEqual([-4, -0.5, 40 - 4 - 0.5, 40])
  })
})

type Row = [dealId: number, timeMs: number, type: string, direction: string, extra?: Partial<Deal>]

function deals(rows: Row[]): Deal[] {
  return rows.map(([dealId, timeMs, type, direction, extra]) => deal({ dealId, timeMs, type, direction, ...extra }))
}

describe('pairDeals', () => {
  // Each deal's profit is set to its dealId so that the closing deal can be told from the trade.
  // pairDealLegs walks the same way: its pairs, in its order, are the trades' tickets and closing deals.
  function pairs(rows: Row[]): [number, number][] {
    const list = deals(rows).map((d) => ({ ...d, profit: d.dealId }))
    const trades = pairDeals(list).map((t): [number, number] => [t.ticket, t.profitRaw])
    expect(pairDealLegs(list).map((p) => [p.ticket, p.close.dealId])).toEqual(trades)
    return trades
  }

  it.each<[string, Row[], [number, number][]]>([
    ['in, in, out, out: first in closed by first out', [[1, 1, 'buy', 'in'], [2, 2, 'buy', 'in'], [3, 3, 'sell', 'out'], [4, 4, 'sell', 'out']], [[1, 3], [2, 4]]],
    ['out without a queued opposite pairs with itself', [[1, 1, 'sell', 'out']], [[1, 1]]],
    ['a sell in is closed by a buy out', [[1, 1, 'sell', 'in'], [2, 2, 'buy', 'out']], [[1, 2]]],
    ['an out of the same type does not close', [[1, 1, 'buy', 'in'], [2, 2, 'buy', 'out']], [[2, 2]]],
    ['an in/out of the open volume closes it and opens nothing', [[1, 1, 'buy', 'in'], [2, 2, 'sell', 'in/out'], [3, 3, 'sell', 'out']], [[1, 2], [3, 3]]],
    ['an in/out with nothing open opens its volume, and a later out closes it', [[1, 1, 'sell', 'in/out'], [2, 2, 'buy', 'out']], [[1, 2]]],
    ['two half outs after one full in, the second on the rest', [[1, 1, 'buy', 'in', { volume: 1 }], [2, 2, 'sell', 'out', { volume: 0.5 }], [3, 3, 'sell', 'out', { volume: 0.5 }]], [[1, 2], [3, 3]]],
    ['balance deals and empty directions give nothing', [[1, 1, 'balance', ''], [2, 2, 'balance', 'out'], [3, 3, 'buy', ''], [4, 4, 'sell', 'out by']], []],
    ['deals still queued at the end give nothing', [[1, 1, 'buy', 'in'], [2, 2, 'sell', 'in']], []],
    ['equal times are ordered by deal id', [[5, 7, 'sell', 'out'], [4, 7, 'buy', 'in']], [[4, 5]]],
    ['deals are sorted by time first', [[2, 9, 'sell', 'out'], [3, 1, 'buy', 'in']], [[3, 2]]],
    ['symbols queue apart', [[1, 1, 'buy', 'in', { symbol: 'EURUSD' }], [2, 2, 'sell', 'out', { symbol: 'GBPUSD' }], [3, 3, 'sell', 'out', { symbol: 'EURUSD' }]], [[1, 3], [2, 2]]],
    ['a missing symbol queues as UNKNOWN', [[1, 1, 'buy', 'in', { symbol: null }], [2, 2, 'sell', 'out', { symbol: 'UNKNOWN' }]], [[1, 2]]],
    ['trades come sorted by open time, then ticket', [[1, 5, 'buy', 'in'], [2, 6, 'sell', 'out'], [3, 2, 'sell', 'out'], [4, 5, 'buy', 'out']], [[3, 3], [1, 2], [4, 4]]],
  ])('%s', (_name, rows, expected) => {
    expect(pairs(rows)).toEqual(expected)
  })

  // Order ids as [dealId, orderId]; each pair is [ticket, closing dealId].
  it.each<[string, [number, number][], [number, number][]]>([
    ['an out takes the queued in of its own order id', [[1, 7], [2, 8], [3, 8], [4, 7]], [[1, 4], [2, 3]]],
    ['an out of an order not queued takes the first queued in', [[1, 7], [2, 8], [3, 9], [4, 8]], [[1, 3], [2, 4]]],
    ['in and out deals with order ids of their own pair first in first out', [[1, 1], [2, 2], [3, 3], [4, 4]], [[1, 3], [2, 4]]],
  ])('%s', (_name, orders, expected) => {
    const directions = ['in', 'in', 'out', 'out']
    const list = orders.map(([dealId, orderId], i) =>
      deal({ dealId, orderId, timeMs: dealId, type: i < 2 ? 'buy' : 'sell', direction: directions[i], profit: dealId }),
    )
    expect(pairDeals(list).map((t) => [t.ticket, t.profitRaw])).toEqual(expected)
  })

  it('keeps two overlapping trades of one type apart by their order ids', () => {
    const list = [
      deal({ dealId: 1, orderId: 11, timeMs: 100, price: 1.1, comment: 'A' }),
      deal({ dealId: 2, orderId: 12, timeMs: 200, price: 1.2, comment: 'B' }),
      deal({ dealId: 3, orderId: 12, timeMs: 300, price: 1.3, type: 'sell', direction: 'out', profit: -5, comment: 'B' }),
      deal({ dealId: 4, orderId: 11, timeMs: 400, price: 1.4, type: 'sell', direction: 'out', profit: 30, comment: 'A' }),
    ]
    const trades = pairDeals(list).map((t) => [t.commentOpen, t.commentClose, t.openTimeMs, t.closeTimeMs, t.profit])
    expect(trades).toEqual([
      ['A', 'A', 100, 400, 30],
      ['B', 'B', 200, 300, -5],
    ])
  })

  it('gives the self-paired out deal its own type, its costs counted once', () => {
    const [t] = pairDeals([deal({ dealId: 9, type: 'sell', direction: 'out', commission: -1.5, swap: -0.5, profit: 20 })])
    expect(t).toMatchObject({ ticket: 9, type: 'sell', commission: -1.5, swap: -0.5, profit: 18 })
  })

  it('gives an in/out with nothing open and nothing after it no trade, as any position still open', () => {
    expect(pairDeals([deal({ dealId: 4, timeMs: 500, type: 'sell', direction: 'in/out', commission: -1 })])).toEqual([])
  })

  it('gives each partial close the volume it closed, opened by the deal it closed', () => {
    const trades = pairDeals(
      deals([[1, 1, 'buy', 'in', { volume: 1 }], [2, 2, 'sell', 'out', { volume: 0.3 }], [3, 3, 'sell', 'out', { volume: 0.7 }]]),
    )
    expect(trades.map((t) => [t.ticket, t.openTimeMs, t.closeTimeMs, t.volume])).toEqual([
      [1, 1, 2, 0.3],
      [3, 1, 3, 0.7],
    ])
  })

  it('does not change the given list', () => {
    const list = deals([[2, 9, 'sell', 'out'], [1, 1, 'buy', 'in']])
    const copy = structuredClone(list)
    pairDeals(list)
    expect(list).toEqual(copy)
  })

  it('reads deals without seq as stored deals come back', () => {
    const list = deals([[1, 1, 'buy', 'in'], [2, 2, 'sell', 'out']]).map(({ seq: _seq, ...d }) => d)
    expect(pairDeals(list)).toHaveLength(1)
  })
})

describe('pairDealLegs', () => {
  it('keeps the deals themselves, and one deal as both legs of a self-paired trade', () => {
    const list = deals([[1, 1, 'buy', 'in'], [2, 2, 'sell', 'out'], [3, 3, 'sell', 'out']])
    const legs = pairDealLegs(list)
    expect(legs).toHaveLength(2)
    expect(legs[0].open).toBe(list[0])
    expect(legs[0].close).toBe(list[1])
    expect(legs[1].open).toBe(list[2])
    expect(legs[1].close).toBe(list[2])
  })
})
