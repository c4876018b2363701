import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { ReportListRow } from '../../src/db/dbRecords'
import type { ComponentSource } from '../../src/optimizer/componentBuild'
import type { OptimizerComponent } from '../../src/optimizer/optimizerRecords'
import {
  defaultName,
  depositDifference,
  optimizedReport,
  portfolioItems,
  saveOptimizerResult,
  savedPortfolioDeposit,
  syntheticDeals,
  weightedTrades,
  type RunRecord,
} from '../../src/optimizer/optimizerSave'
import { evaluateWeights } from '../../src/optimizer/evaluateWeights'
import { prepareOptimization } from '../../src/optimizer/prepareOptimization'
import { UNSEEN_LOSS } from '../../src/reports/mt4Money'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import type { Trade } from '../../src/stats/records'
import { round2 } from '../../src/stats/rounding'
import { computeStats } from '../../src/stats/stats'
import { trade, utc } from '../fixtures/tradeFactory'
import { openTestReportDb, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

const HOUR = 3_600_000

function tr(ticket: number, open: string, hours: number, fields: Partial<Trade> = {}): Trade {
  const openTimeMs = utc(open)
  return trade({ ticket, openTimeMs, closeTimeMs: openTimeMs + hours * HOUR, openPrice: 1.1, closePrice: 1.2, volume: 0.1, ...fields })
}

// Two overlapping buys of one symbol with different comments: A opens first and closes last.
const a = tr(11, '2024-03-04 09:00', 5, { profit: 120.55, profitRaw: 125.55, commission: -5, commentOpen: 'A', commentClose: 'tp A' })
const b = tr(12, '2024-03-04 10:00', 1, { profit: -40.1, profitRaw: -40.1, commentOpen: 'B', commentClose: 'sl B', openPrice: 1.15, closePrice: 1.14 })
const c = tr(13, '2024-03-05 09:00', 2, { profit: 33.333, profitRaw: 33.333, type: 'sell', symbol: 'GBPUSD', commentOpen: 'A', commentClose: null })

const components: OptimizerComponent[] = [
  { key: 'comment:A', label: 'A', deposit: 5000, trades: [a, c] },
  { key: 'comment:B', label: 'B', deposit: 5000, trades: [b] },
]

describe('the saved backtest', () => {
  it('weights the trades and orders them by close time, then open time', () => {
    const list = weightedTrades(components, [1, 0.5])
    expect(list.map((t) => [t.ticket, t.volume, t.profit, t.profitRaw, t.commission])).toEqual([
      [12, 0.05, -20.05, -20.05, 0],
      [11, 0.1, 120.55, 125.55, -5],
      [13, 0.1, 33.333, 33.333, 0],
    ])
    expect(weightedTrades(components, [0, 2]).map((t) => t.ticket)).toEqual([12])
  })

  it('writes an in and an out deal per trade, ids 1..2n, the money as weighted, the last balance the deposit plus the net', () => {
    const list = weightedTrades(components, [1, 0.5])
    const deals = syntheticDeals(list, 10000)
    expect(deals.map((d) => [d.dealId, d.seq, d.orderId, d.direction, d.type, d.profit, d.balance, d.comment])).toEqual([
      [1, 1, 12, 'in', 'buy', 0, 0, 'B'],
      [2, 2, 12, 'out', 'sell', -20.05, 9979.95, 'sl B'],
      [3, 3, 11, 'in', 'buy', 0, 0, 'A'],
      [4, 4, 11, 'out', 'sell', 120.55, 10100.5, 'tp A'],
      [5, 5, 13, 'in', 'sell', 0, 0, 'A'],
      [6, 6, 13, 'out', 'buy', 33.333, 10000 - 20.05 + 120.55 + 33.333, null],
    ])
    expect(deals.every((d) => d.commission === 0 && d.swap === 0)).toBe(true)
    expect(deals[1]).toMatchObject({ timeMs: b.closeTimeMs, price: 1.14, volume: 0.05, symbol: 'EURUSD' })
    expect(deals[0]).toMatchObject({ timeMs: b.openTimeMs, price: 1.15 })
  })

  it('pairs back into the same trades: overlapping buys keep their own comments, times and P/L', () => {
    const list = weightedTrades(components, [1, 1])
    const paired = pairDeals(syntheticDeals(list, 10000))
    const view = (t: Trade) => [t.symbol, t.type, t.openTimeMs, t.closeTimeMs, t.openPrice, t.closePrice, t.commentOpen, t.commentClose]
    expect(paired.map(view)).toEqual([a, b, c].map(view))
    expect(paired.map((t) => t.profit)).toEqual([120.55, -40.1, 33.333])
  })

  const source: Pick<ReportListRow, 'platform' | 'expert' | 'symbol' | 'period' | 'deposit'> = {
    platform: 'mt4',
    expert: 'Grid EA',
    symbol: 'EURUSD',
    period: 'H1',
    deposit: 10000,
  }

  it('carries the source backtest in its meta and its own figures', () => {
    const report = optimizedReport(source, weightedTrades(components, [1, 1]), 'comment', 10000)
    expect(report.meta).toEqual({
      platform: 'mt4',
      broker: null,
      expert: 'Grid EA',
      symbol: 'EURUSD',
      timeframe: 'H1',
      dateFrom: '2024-03-04',
      dateTo: '2024-03-05',
      deposit: 10000,
      currency: null,
      inputs: {},
    })
    expect(report.stats).toEqual({
      initial_deposit: 10000,
      total_net_profit: 113.78,
      profit_factor: 3.84,
      total_trades: 3,
      balance_dd_max: 40.1,
      balance_dd_max_pct: 0.4,
      equity_dd_max: null,
      equity_dd_max_pct: null,
    })
    expect(report.ok).toBe(true)
    expect(report.deals).toHaveLength(6)
  })

  it.each([
    [{ ...source, platform: 'mt5' }, 'symbol', 'mt5', null],
    [{ ...source, platform: 'other', symbol: null }, 'comment', 'mt5', null],
  ] as const)('platform and symbol of %o split by %s', (row, kind, platform, symbol) => {
    const report = optimizedReport(row, [], kind, 10000)
    expect([report.meta.platform, report.meta.symbol, report.meta.dateFrom, report.meta.dateTo]).toEqual([platform, symbol, null, null])
  })
})

describe('the saved portfolio', () => {
  const sources: ComponentSource[] = [
    { reportId: 1, filterKind: 'comment', filterValue: 'A' },
    { reportId: 1, filterKind: 'comment', filterValue: '' },
    { reportId: 1, filterKind: 'comment', filterValue: 'B' },
    { reportId: 2 },
  ]

  it('holds the weighted components in order, with their filters', () => {
    expect(portfolioItems([1, 0.5, 0, 2], sources)).toEqual([
      { reportId: 1, multiplier: 1, sortOrder: 0, filterKind: 'comment', filterValue: 'A' },
      { reportId: 1, multiplier: 0.5, sortOrder: 1, filterKind: 'comment', filterValue: '' },
      { reportId: 2, multiplier: 2, sortOrder: 2, filterKind: null, filterValue: null },
    ])
  })

  const reports = new Map([
    [1, { name: 'Split', expert: null, deposit: 9000 }],
    [2, { name: 'Whole', expert: null, deposit: 4000 }],
  ])

  // The run measured each comment of backtest 1 on a third of 9000; the dashboard shares 9000 among
  // the saved parts only.
  it.each([
    ['all parts saved', [1, 1, 1, 1], 13000, 13000, null],
    ['one part left out', [1, 0, 1, 1], 10000, 13000, 13000],
    ['weights on the parts', [2, 0, 0, 0.5], 8000, 20000, 20000],
  ])('%s', (_, weights, runCapital, saved, note) => {
    const items = portfolioItems(weights, sources)
    expect(savedPortfolioDeposit(items, reports)).toBe(saved)
    expect(depositDifference(runCapital, savedPortfolioDeposit(items, reports))).toBe(note)
  })

  it('default name', () => {
    expect(defaultName('Max Return / DD', Date.UTC(2024, 4, 1, 23, 59))).toBe('Optimized · Max Return / DD · 2024-05-01')
  })
})

describe('saveOptimizerResult', () => {
  let t: TestReportDb
  let events: string[]
  const record = (event: Event) => events.push(event.type)

  beforeEach(() => {
    t = openTestReportDb()
    events = []
    window.addEventListener('lrv-portfolios-changed', record)
    window.addEventListener('lrv-reports-changed', record)
  })

  afterEach(() => {
    window.removeEventListener('lrv-portfolios-changed', record)
    window.removeEventListener('lrv-reports-changed', record)
    t.sql.close()
  })

  function run(fields: Partial<RunRecord>): RunRecord {
    return { mode: 'multi', splitKind: 'comment', single: null, objective: 'maxRetDd', components, sources: [], ...fields }
  }

  it('stores a portfolio and tells the open portfolio lists', async () => {
    const id1 = await t.db.insertReport(parsedReport())
    const saved = await saveOptimizerResult(
      t.db,
      run({ sources: [{ reportId: id1, filterKind: 'comment', filterValue: 'A' }, { reportId: id1 }] }),
      [1.5, 0],
      'Blend',
      'Generated by optimizer · Max Return / DD',
      new Map(),
    )
    expect(saved.kind).toBe('portfolio')
    expect(rowsOf(t, 'SELECT name, description FROM portfolios WHERE id = ?', saved.id)).toEqual([
      { name: 'Blend', description: 'Generated by optimizer · Max Return / DD' },
    ])
    expect(rowsOf(t, 'SELECT report_id, multiplier, sort_order, filter_kind, filter_value FROM portfolio_items')).toEqual([
      { report_id: id1, multiplier: 1.5, sort_order: 0, filter_kind: 'comment', filter_value: 'A' },
    ])
    expect(events).toEqual(['lrv-portfolios-changed'])
  })

  it('stores a named backtest from the optimizer whose deals pair back into the weighted trades', async () => {
    const source = await t.db.insertReport(parsedReport())
    const row = (await t.db.listReports()).find((r) => r.id === source)!
    const reports = new Map([[source, { ...row, deposit: 10000 }]])
    const saved = await saveOptimizerResult(t.db, run({ mode: 'single', single: source }), [1, 0.5], 'Opt run', '', reports)
    expect(saved.kind).toBe('report')
    // measured on the run's capital: 5000 × 1 + 5000 × 0.5
    expect(rowsOf(t, 'SELECT name, source, deposit FROM reports WHERE id = ?', saved.id)).toEqual([{ name: 'Opt run', source: 'optimizer', deposit: 7500 }])
    const trades = pairDeals(await t.db.getDeals(saved.id))
    expect(trades.map((x) => [x.commentOpen, x.profit, x.volume])).toEqual([
      ['A', 120.55, 0.1],
      ['B', -20.05, 0.05],
      ['A', 33.333, 0.1],
    ])
    expect(events).toEqual(['lrv-reports-changed'])
  })

  // Stored with the row, so no list measures it again: the figures the list would compute from its deals.
  it('stores the backtest with its list figures', async () => {
    const source = await t.db.insertReport(parsedReport())
    const row = (await t.db.listReports()).find((r) => r.id === source)!
    const reports = new Map([[source, { ...row, deposit: 10000 }]])
    const saved = await saveOptimizerResult(t.db, run({ mode: 'single', single: source }), [1, 0.5], 'Opt run', '', reports)
    const [{ list_stats }] = rowsOf(t, 'SELECT list_stats FROM reports WHERE id = ?', saved.id)
    expect(JSON.parse(list_stats as string)).toEqual(computeListStats(pairDeals(await t.db.getDeals(saved.id)), 7500))
  })
})

// The variant the optimizer showed and the backtest it saves: the same net to the cent, the same
// wins and losses, drawdown and return on the same capital, whatever the weights do to the cents.
describe('the saved backtest reads as the variant shown', () => {
  let t: TestReportDb
  beforeEach(() => {
    t = openTestReportDb()
  })
  afterEach(() => t.sql.close())

  // Trades of one component closing an hour apart with the given money.
  function part(key: string, first: string, money: number[]): OptimizerComponent {
    const trades = money.map((profit, i) => tr(100 * key.charCodeAt(0) + i, first, i + 1, { profit, profitRaw: profit, commentOpen: key }))
    return { key: `comment:${key}`, label: key, deposit: 500, trades, reportId: 1 }
  }
  const oddCents = [part('A', '2024-03-04 09:00', [0.03, -0.07, 1.01, -0.05, 0.11]), part('B', '2024-03-04 09:30', [-0.01, 0.05, -0.03, 2.17])]
  // A loss of a cent at half weight is half a cent; a close an MT4 report prints "−0.00" is the
  // smallest loss there is.
  const smallLosses = [part('A', '2024-03-04 09:00', [1.25, -0.01, -0.01, 0.35]), part('B', '2024-03-04 09:30', [UNSEEN_LOSS, 0.41, UNSEEN_LOSS])]

  it.each([
    ['odd cents at 0.5 and 0.5', oddCents, [0.5, 0.5]],
    ['odd cents at 1.5 and 1.5', oddCents, [1.5, 1.5]],
    ['odd cents at 2 and 0.5', oddCents, [2, 0.5]],
    ['half-cent losses and "−0.00" closes at 0.5 and 0.5', smallLosses, [0.5, 0.5]],
    ['half-cent losses and "−0.00" closes at 1.5 and 2', smallLosses, [1.5, 2]],
  ])('%s', async (_, components, weights) => {
    const shown = evaluateWeights(prepareOptimization(components, null), weights, true)
    const walked = computeStats(weightedTrades(components, weights), shown.deposit)
    const source = await t.db.insertReport(parsedReport())
    const row = (await t.db.listReports()).find((r) => r.id === source)!
    const run: RunRecord = { mode: 'single', splitKind: 'comment', single: source, objective: 'maxRetDd', components, sources: [] }
    const saved = await saveOptimizerResult(t.db, run, weights, 'Variant', '', new Map([[source, { ...row, deposit: 1000 }]]))
    const stored = await t.db.getReport(saved.id)
    const again = computeStats(pairDeals(await t.db.getDeals(saved.id)), stored!.deposit!)
    const list = JSON.parse(stored!.list_stats!)
    expect(stored!.deposit).toBe(shown.deposit)
    expect([round2(again.netProfit), list.pl, stored!.stats.total_net_profit]).toEqual([shown.netProfit, shown.netProfit, shown.netProfit])
    expect([round2(again.maxDd), list.ddUsd, round2(again.maxDdPct), list.ddPct]).toEqual([shown.maxDd, shown.maxDd, shown.maxDdPct, shown.maxDdPct])
    expect([again.trades, again.wins, again.losses]).toEqual([shown.trades, walked.wins, walked.losses])
    expect(again.returnPct).toBeCloseTo(walked.returnPct, 9)
  })
})
