// @vitest-environment node
import { describe, expect, it } from 'vitest'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import {
  buildMember,
  itemTrades,
  loadMembers,
  memberPalette,
  mergedTrades,
  portfolioListFigures,
  readOncePerReport,
  type PortfolioMember,
} from '../../src/analysis/portfolioMembers'
import { computeListStats } from '../../src/stats/listStats'
import type { Deal, Trade } from '../../src/stats/records'
import { deal, trade, utc } from '../fixtures/tradeFactory'

function item(reportId: number, fields: Partial<PortfolioItemRow> = {}): PortfolioItemRow {
  return { portfolio_id: 1, report_id: reportId, multiplier: 1, sort_order: 0, filter_kind: null, filter_value: null, ...fields }
}

const report = (fields: { name?: string | null; expert?: string | null; deposit?: number | null } = {}) => ({
  name: 'Trend',
  expert: 'TrendEA',
  deposit: 10000,
  ...fields,
})

const sample: Trade[] = [
  trade({ ticket: 11, symbol: 'EURUSD', commentOpen: 'grid', volume: 0.1, commission: -1, swap: -0.5, profit: 20, profitRaw: 21.5 }),
  trade({ ticket: 12, symbol: 'XAUUSD', commentOpen: null, volume: 0.2, commission: -2, swap: 0, profit: -10, profitRaw: -8 }),
  trade({ ticket: 13, symbol: 'EURUSD', commentOpen: '', volume: 0.3, commission: 0, swap: 1, profit: 5, profitRaw: 4 }),
]

describe('a member', () => {
  it.each([
    ['an unfiltered item', item(1), report(), 'Trend'],
    ['a backtest without a name', item(1), report({ name: null }), 'TrendEA'],
    ['a backtest with an empty name', item(1), report({ name: '' }), 'TrendEA'],
    ['a backtest that is gone', item(7), undefined, '#7'],
    ['a comment filter', item(1, { filter_kind: 'comment', filter_value: 'grid' }), report(), 'Trend · grid'],
    ['a symbol filter', item(1, { filter_kind: 'symbol', filter_value: 'XAUUSD' }), report(), 'Trend · XAUUSD'],
    ['a filter with an empty value', item(1, { filter_kind: 'comment', filter_value: '' }), report(), 'Trend · —'],
    ['a filter without a value', item(1, { filter_kind: 'comment', filter_value: null }), undefined, '#1 · —'],
    ['a stored kind that is none of the two', item(1, { filter_kind: 'hour' as never, filter_value: '9' }), report(), 'Trend'],
  ])('is named after %s', (_, it0, rep, name) => {
    expect(buildMember(it0, 0, rep, sample, 1).name).toBe(name)
  })

  it.each([
    // [filter kind, value, tickets kept]
    ['comment', 'grid', [11]],
    ['comment', '', [12, 13]],
    ['comment', null, [12, 13]],
    ['symbol', 'EURUSD', [11, 13]],
    ['symbol', 'GBPUSD', []],
    [null, null, [11, 12, 13]],
  ])('keeps, with the filter %s %j, the trades %j', (kind, value, tickets) => {
    const kept = itemTrades(sample, item(1, { filter_kind: kind as never, filter_value: value }))
    expect(kept.map((t) => t.ticket)).toEqual(tickets)
  })

  it('scales volume, commission, swap, profit and the raw profit by the multiplier and keeps the rest', () => {
    const m = buildMember(item(1, { multiplier: 2.5 }), 0, report(), sample, 1)
    expect(m.trades[0]).toEqual({
      ...sample[0],
      volume: 0.25,
      commission: -2.5,
      swap: -1.25,
      profit: 50,
      profitRaw: 53.75,
      member: 'Trend',
      reportId: 1,
    })
    expect(m.trades.map((t) => t.ticket)).toEqual([11, 12, 13])
    expect(sample[0].profit).toBe(20)
  })

  it.each([
    // [items, reports' deposits, member deposits]
    ['A whole ×1 and A by comment ×2', [item(1), item(1, { multiplier: 2, filter_kind: 'comment', filter_value: 'x' })], [10000, 10000]],
    [
      'A by two symbols ×1',
      [item(1, { filter_kind: 'symbol', filter_value: 'EURUSD' }), item(1, { filter_kind: 'symbol', filter_value: 'XAUUSD' })],
      [5000, 5000],
    ],
    ['A whole twice', [item(1), item(1, { multiplier: 0.5 })], [10000, 5000]],
    ['A ×3 and B ×1', [item(1, { multiplier: 3 }), item(2)], [30000, 2000]],
    ['a backtest that is gone', [item(9, { multiplier: 4 })], [0]],
  ])('shares the deposit: %s', async (_, items, deposits) => {
    const reports = new Map([
      [1, report()],
      [2, report({ deposit: 2000 })],
    ])
    const { members } = await loadMembers(items, reports, async () => [])
    expect(members.map((m) => m.deposit)).toEqual(deposits)
  })

  it('counts a backtest without deposit as 0', () => {
    expect(buildMember(item(1, { multiplier: 3 }), 0, report({ deposit: null }), [], 1).deposit).toBe(0)
  })
})

describe('loading the members', () => {
  const deals: Record<number, Deal[]> = {
    1: [
      deal({ dealId: 1, orderId: 1, timeMs: utc('2024-01-02 10:00'), direction: 'in', type: 'buy' }),
      deal({ dealId: 2, orderId: 2, timeMs: utc('2024-01-02 12:00'), direction: 'out', type: 'sell', profit: 30 }),
    ],
    3: [
      deal({ dealId: 5, orderId: 5, timeMs: utc('2024-01-03 10:00'), direction: 'in', type: 'sell' }),
      deal({ dealId: 6, orderId: 6, timeMs: utc('2024-01-03 11:00'), direction: 'out', type: 'buy', profit: -12 }),
    ],
  }

  it('leaves out an item whose deals cannot be read, says the set is incomplete, and keeps the colours in place', async () => {
    const items = [item(1), item(2), item(3), item(1, { multiplier: 2 })]
    const read = async (id: number) => {
      if (id === 2) throw 'database is locked'
      return deals[id]
    }
    const load = await loadMembers(items, new Map([[1, report()]]), readOncePerReport(read))
    expect(load.complete).toBe(false)
    expect(load.members.map((m) => [m.reportId, m.color])).toEqual([
      [1, memberPalette[0]],
      [3, memberPalette[2]],
      [1, memberPalette[3]],
    ])
    expect(load.members.map((m) => m.trades.map((t) => t.profit))).toEqual([[30], [-12], [60]])
  })

  it('takes the colours in palette order and starts again after ten items', async () => {
    const items = Array.from({ length: 12 }, (_, i) => item(i + 1))
    const load = await loadMembers(items, new Map(), async () => [])
    expect(load.complete).toBe(true)
    expect(load.members.map((m) => m.color)).toEqual([...memberPalette, memberPalette[0], memberPalette[1]])
  })

  it('reads each backtest once however many items refer to it', async () => {
    const asked: number[] = []
    const read = readOncePerReport(async (id) => {
      asked.push(id)
      return deals[id] ?? []
    })
    await loadMembers([item(1), item(3), item(1, { filter_kind: 'comment', filter_value: '' }), item(1)], new Map(), read)
    expect(asked).toEqual([1, 3])
  })
})

describe('the merged trades', () => {
  const member = (name: string, trades: Partial<Trade>[]): PortfolioMember => ({
    reportId: 1,
    name,
    color: '',
    multiplier: 1,
    deposit: 1000,
    trades: trades.map((t) => ({ ...trade(t), member: name, reportId: 1 })),
  })

  it('order by close time, then member order, then each member’s closing order, tickets 1..n', () => {
    const a = member('A', [
      { ticket: 501, openTimeMs: 5, closeTimeMs: 30 },
      { ticket: 502, openTimeMs: 2, closeTimeMs: 10 },
      { ticket: 503, openTimeMs: 2, closeTimeMs: 10 },
    ])
    const b = member('B', [
      { ticket: 601, openTimeMs: 1, closeTimeMs: 10 },
      { ticket: 602, openTimeMs: 2, closeTimeMs: 10 },
      { ticket: 603, openTimeMs: 0, closeTimeMs: 40 },
    ])
    const merged = mergedTrades([a, b])
    expect(merged.map((t) => [t.member, t.openTimeMs, t.closeTimeMs, t.ticket])).toEqual([
      ['A', 2, 10, 1],
      ['A', 2, 10, 2],
      ['B', 1, 10, 3],
      ['B', 2, 10, 4],
      ['A', 5, 30, 5],
      ['B', 0, 40, 6],
    ])
    expect(a.trades.map((t) => t.ticket)).toEqual([501, 502, 503])
  })

  it('give the list figures over every trade and the sum of the deposits', () => {
    const members = [
      member('A', [{ profit: 40, openTimeMs: utc('2024-01-02'), closeTimeMs: utc('2024-01-03') }]),
      member('B', [{ profit: -15, openTimeMs: utc('2024-01-01'), closeTimeMs: utc('2024-01-04') }]),
    ]
    expect(portfolioListFigures(members)).toEqual(computeListStats(mergedTrades(members), 2000))
    expect(portfolioListFigures(members)).toMatchObject({ pl: 25, trades: 2, winRate: 50 })
    expect(portfolioListFigures([])).toEqual(computeListStats([], 0))
  })
})
