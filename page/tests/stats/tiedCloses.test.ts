// Trades that close in the same second: every close-order walk takes them in the order of their
// closing deals, as the report lists them, not in the order they were opened.
import { describe, expect, it } from 'vitest'
import { workingSet } from '../../src/analysis/tradeRows'
import { memberCurve } from '../../src/charts/equitySeries'
import { buildMember, mergedTrades, portfolioListFigures, scaledTrade, type PortfolioMember } from '../../src/analysis/portfolioMembers'
import type { ItemFilterKind, PortfolioItemRow } from '../../src/db/dbRecords'
import { buildComponents, singleComponents } from '../../src/optimizer/componentBuild'
import { evaluateWeights } from '../../src/optimizer/evaluateWeights'
import { syntheticDeals, weightedTrades } from '../../src/optimizer/optimizerSave'
import { prepareOptimization } from '../../src/optimizer/prepareOptimization'
import { pairDeals } from '../../src/stats/pairing'
import { computeListStats } from '../../src/stats/listStats'
import type { Deal, Trade } from '../../src/stats/records'
import { computeStats } from '../../src/stats/stats'
import { deal, utc } from '../fixtures/tradeFactory'

const DEPOSIT = 1000
const CLOSE = utc('2024-03-05 17:00')

// One position: its opening time (minutes after 09:00) and symbol, and its result.
interface Position {
  openMinute: number
  symbol: string
  profit: number
  comment?: string
}

// The deals of positions opened in the given order and all closed at CLOSE, their closing deals
// in `closing` order (indices into `positions`), deal ids rising as the report lists them; each
// closing deal names its position's order.
function basket(positions: Position[], closing: number[]): Deal[] {
  const opens = positions.map((p, i) =>
    deal({
      dealId: i + 1,
      orderId: i + 1,
      timeMs: utc('2024-03-05 09:00') + p.openMinute * 60000,
      symbol: p.symbol,
      type: 'buy',
      direction: 'in',
      comment: p.comment ?? null,
    }),
  )
  let balance = DEPOSIT
  const closes = closing.map((index, k) => {
    balance += positions[index].profit
    const p = positions[index]
    return deal({ dealId: 100 + k, orderId: index + 1, timeMs: CLOSE, symbol: p.symbol, type: 'sell', direction: 'out', profit: p.profit, balance })
  })
  return [...opens, ...closes]
}

// The figures of the account's balance walked deal by deal, as the report lists the closing deals.
function dealWalk(deals: Deal[], deposit: number) {
  const closes = deals.filter((d) => d.direction === 'out').sort((a, b) => a.timeMs - b.timeMs || a.dealId - b.dealId)
  let balance = deposit
  let peak = deposit
  let maxDd = 0
  let run = 0
  let runSum = 0
  let longest = 0
  let longestSum = 0
  const curve = [deposit]
  for (const d of closes) {
    balance += d.profit
    if (balance > peak) peak = balance
    else maxDd = Math.max(maxDd, peak - balance)
    if (d.profit < 0) {
      run += 1
      runSum += d.profit
      if (run > longest) [longest, longestSum] = [run, runSum]
    } else [run, runSum] = [0, 0]
    curve.push(balance)
  }
  return { maxDd, maxDdPct: (maxDd / deposit) * 100, maxConsecLosses: longest, maxConsecLossesLoss: longestSum, curve, results: closes.map((d) => d.profit) }
}

const euro = (openMinute: number, profit: number): Position => ({ openMinute, symbol: 'EURUSD', profit })
const pound = (openMinute: number, profit: number): Position => ({ openMinute, symbol: 'GBPUSD', profit })

// Opened: a loser of 20, a winner of 300, a loser of 250.
const opened = [euro(0, -20), euro(10, 300), euro(20, -250)]

const cases: { name: string; deals: Deal[]; maxDd: number; losses: number; lossesSum: number }[] = [
  { name: 'a basket closed losers first', deals: basket(opened, [0, 2, 1]), maxDd: 270, losses: 2, lossesSum: -270 },
  { name: 'a basket closed winners first', deals: basket(opened, [1, 0, 2]), maxDd: 270, losses: 2, lossesSum: -270 },
  { name: 'a basket closed last-opened first', deals: basket(opened, [2, 1, 0]), maxDd: 250, losses: 1, lossesSum: -250 },
  {
    name: 'a basket across two symbols',
    deals: basket([pound(0, -30), euro(5, 40), pound(10, -60), euro(15, 100)], [0, 2, 1, 3]),
    maxDd: 90,
    losses: 2,
    lossesSum: -90,
  },
]

// A member of a backtest of its own, numbered by its name's letter.
function member(name: string, deposit: number, trades: Trade[]): PortfolioMember {
  const reportId = name.charCodeAt(0)
  return { reportId, name, color: '#000', multiplier: 1, deposit, trades: trades.map((t) => scaledTrade(t, 1, name, reportId)) }
}

describe('trades closing in the same second', () => {
  it.each(cases)('$name: drawdown, runs and curve follow the closing deals', ({ deals, maxDd, losses, lossesSum }) => {
    const walk = dealWalk(deals, DEPOSIT)
    expect([walk.maxDd, walk.maxConsecLosses, walk.maxConsecLossesLoss]).toEqual([maxDd, losses, lossesSum])
    const trades = pairDeals(deals)
    const stats = computeStats(trades, DEPOSIT)
    expect(stats.maxDd).toBe(walk.maxDd)
    expect(stats.maxDdPct).toBe(walk.maxDdPct)
    expect(stats.maxConsecLosses).toBe(walk.maxConsecLosses)
    expect(stats.maxConsecLossesLoss).toBe(walk.maxConsecLossesLoss)
    expect(stats.equityCurve.map((p) => p.balance)).toEqual(walk.curve)
    expect(computeListStats(trades, DEPOSIT).ddUsd).toBe(walk.maxDd)
    // the trades table's running balance
    let balance = DEPOSIT
    expect(workingSet(trades, 'both').map((t) => (balance += t.profit))).toEqual(walk.curve.slice(1))
  })

  it.each(cases)('$name: a portfolio of it, ×1 beside a member closing later, walks the same', ({ deals }) => {
    const walk = dealWalk(deals, DEPOSIT)
    const later = pairDeals([
      deal({ dealId: 1, timeMs: CLOSE - 3600000, direction: 'in' }),
      deal({ dealId: 2, timeMs: CLOSE + 60000, type: 'sell', direction: 'out', profit: 5 }),
    ])
    const members = [member('A', DEPOSIT, pairDeals(deals)), member('B', 0, later)]
    const merged = mergedTrades(members)
    expect(merged.map((t) => t.profit)).toEqual([...walk.results, 5])
    const stats = computeStats(merged, DEPOSIT)
    expect(stats.maxDd).toBe(walk.maxDd)
    expect(stats.maxConsecLosses).toBe(walk.maxConsecLosses)
    expect(stats.maxConsecLossesLoss).toBe(walk.maxConsecLossesLoss)
    expect(stats.equityCurve.map((p) => p.balance)).toEqual([...walk.curve, walk.curve[walk.curve.length - 1] + 5])
    expect(memberCurve(members[0]).map((p) => p.balance)).toEqual(walk.curve)
  })

  it.each(cases)('$name: the optimizer and its saved portfolio walk the same', ({ deals }) => {
    const walk = dealWalk(deals, DEPOSIT)
    const components = [{ key: 'A', label: 'A', deposit: DEPOSIT, trades: pairDeals(deals) }]
    const prepared = prepareOptimization(components, null)
    expect(Array.from(prepared.flat.pl)).toEqual(walk.results)
    expect(evaluateWeights(prepared, [1]).maxDd).toBe(walk.maxDd)
    const saved = weightedTrades(components, [1])
    expect(saved.map((t) => t.profit)).toEqual(walk.results)
    expect(computeStats(pairDeals(syntheticDeals(saved, DEPOSIT)), DEPOSIT).maxDd).toBe(walk.maxDd)
  })

  it('members closing at the same second count in member order, each in its closing deals order', () => {
    const a = pairDeals(basket(opened, [2, 0, 1]))
    const b = pairDeals(basket([euro(1, -5), euro(2, 7)], [1, 0]))
    expect(mergedTrades([member('A', 0, a), member('B', 0, b)]).map((t) => [t.member, t.profit, t.ticket])).toEqual([
      ['A', -250, 1],
      ['A', -20, 2],
      ['A', 300, 3],
      ['B', 7, 4],
      ['B', -5, 5],
    ])
  })

  // One backtest split into parts (items x and y by comment, or by symbol), all closed in one
  // second: the parts at ×1 read as the backtest itself, whichever part a close belongs to.
  const x = (openMinute: number, profit: number): Position => ({ openMinute, symbol: 'EURUSD', profit, comment: 'x' })
  const y = (openMinute: number, profit: number): Position => ({ openMinute, symbol: 'EURUSD', profit, comment: 'y' })
  const parts: { name: string; kind: ItemFilterKind; values: string[]; deals: Deal[] }[] = [
    { name: 'parts by comment, losers first', kind: 'comment', values: ['x', 'y'], deals: basket([x(0, -20), x(10, 300), y(20, -250)], [0, 2, 1]) },
    { name: 'parts by comment, winners first', kind: 'comment', values: ['x', 'y'], deals: basket([x(0, -20), y(10, 300), y(20, -250)], [1, 0, 2]) },
    { name: 'parts by symbol, losers first', kind: 'symbol', values: ['EURUSD', 'GBPUSD'], deals: basket([euro(0, -20), euro(10, 300), pound(20, -250)], [0, 2, 1]) },
    { name: 'parts by symbol, winners first', kind: 'symbol', values: ['EURUSD', 'GBPUSD'], deals: basket([euro(0, -20), pound(10, 300), pound(20, -250)], [1, 0, 2]) },
  ]
  const REPORT = 7
  const report = { name: 'Basket', expert: null, deposit: DEPOSIT }

  it.each(parts)('$name: a portfolio of all the parts at ×1 reads as the backtest', ({ kind, values, deals }) => {
    const walk = dealWalk(deals, DEPOSIT)
    expect([walk.maxDd, walk.maxConsecLosses, walk.maxConsecLossesLoss]).toEqual([270, 2, -270])
    const trades = pairDeals(deals)
    const items: PortfolioItemRow[] = values.map((value, i) => ({
      portfolio_id: 1,
      report_id: REPORT,
      multiplier: 1,
      sort_order: i,
      filter_kind: kind,
      filter_value: value,
    }))
    const members = items.map((item, i) => buildMember(item, i, report, trades, items.length))
    const merged = mergedTrades(members)
    expect(merged.map((t) => t.profit)).toEqual(walk.results)
    const stats = computeStats(merged, DEPOSIT)
    expect([stats.maxDd, stats.maxDdPct, stats.maxConsecLosses, stats.maxConsecLossesLoss]).toEqual([walk.maxDd, walk.maxDdPct, 2, -270])
    expect(stats.equityCurve.map((p) => p.balance)).toEqual(walk.curve)
    expect(portfolioListFigures(members)?.ddUsd).toBe(walk.maxDd)
  })

  it.each(parts)('$name: the optimizer over the parts and the variant it saves read as the backtest', async ({ kind, deals }) => {
    const walk = dealWalk(deals, DEPOSIT)
    const trades = pairDeals(deals)
    const reports = new Map([[REPORT, { id: REPORT, symbol: null, date_from: null, date_to: null, ...report }]])
    const split = await buildComponents(
      { mode: 'multi', selection: [REPORT], deepSplit: true, single: null, splitKind: kind },
      reports,
      async () => trades,
      [],
    )
    for (const { components } of [split, singleComponents(REPORT, reports.get(REPORT), trades, kind)]) {
      expect(components).toHaveLength(2)
      const prepared = prepareOptimization(components, null)
      expect(Array.from(prepared.flat.pl)).toEqual(walk.results)
      expect(evaluateWeights(prepared, [1, 1]).maxDd).toBe(walk.maxDd)
      const saved = weightedTrades(components, [1, 1])
      expect(saved.map((t) => t.profit)).toEqual(walk.results)
      const again = computeStats(pairDeals(syntheticDeals(saved, DEPOSIT)), DEPOSIT)
      expect([again.maxDd, again.maxConsecLosses, again.maxConsecLossesLoss]).toEqual([walk.maxDd, 2, -270])
    }
  })
})
