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
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import type { Trade } from '../../src/stats/records'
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

  it('writes an in and an out deal per trade, ids 1..2n, the last balance the deposit plus the net', () => {
    const list = weightedTrades(components, [1, 0.5])
    const deals = syntheticDeals(list, 10000)
    expect(deals.map((d) => [d.dealId, d.seq, d.orderId, d.direction, d.type, d.profit, d.balance, d.comment])).toEqual([
      [1, 1, 12, 'in', 'buy', 0, 0, 'B'],
      [2, 2, 12, 'out', 'sell', -20.05, 9979.95, 'sl B'],
      [3, 3, 11, 'in', 'buy', 0, 0, 'A'],
      [4, 4, 11, 'out', 'sell', 120.55, 10100.5, 'tp A'],
      [5, 5, 13, 'in', 'sell', 0, 0, 'A'],
      [6, 6, 13, 'out', 'buy', 33.33, 10133.83, null],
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
    expect(paired.map((t) => t.profit)).toEqual([120.55, -40.1, 33.33])
  })

  const source: Pick<ReportListRow, 'platform' | 'expert' | 'symbol' | 'period' | 'deposit'> = {
    platform: 'mt4',
    expert: 'Grid EA',
    symbol: 'EURUSD',
    period: 'H1',
    deposit: 10000,
  }

  it('carries the source backtest in its meta and its own figures', () => {
    const report = optimizedReport(source, weightedTrades(components, [1, 1]), 'comment')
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
    const report = optimizedReport(row, [], kind)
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
    expect(rowsOf(t, 'SELECT name, source, deposit FROM reports WHERE id = ?', saved.id)).toEqual([{ name: 'Opt run', source: 'optimizer', deposit: 10000 }])
    const trades = pairDeals(await t.db.getDeals(saved.id))
    expect(trades.map((x) => [x.commentOpen, x.profit, x.volume])).toEqual([
      ['A', 120.55, 0.1],
      ['B', -20.05, 0.05],
      ['A', 33.33, 0.1],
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
    expect(JSON.parse(list_stats as string)).toEqual(computeListStats(pairDeals(await t.db.getDeals(saved.id)), 10000))
  })
})
