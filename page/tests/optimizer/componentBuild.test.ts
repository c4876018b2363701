import { describe, expect, it } from 'vitest'
import {
  buildComponents,
  componentCount,
  periodText,
  reportLabel,
  runAllowed,
  type OptimizerChoice,
  type ReportInfo,
} from '../../src/optimizer/componentBuild'
import type { Trade } from '../../src/stats/records'
import { trade } from '../fixtures/tradeFactory'

function report(id: number, fields: Partial<ReportInfo> = {}): ReportInfo {
  return { id, name: null, expert: null, deposit: 9000, symbol: 'EURUSD', date_from: '2024-01-01', date_to: '2024-12-31', ...fields }
}

function t(ticket: number, symbol: string, commentOpen: string | null): Trade {
  return trade({ ticket, symbol, commentOpen, closeTimeMs: ticket * 1000, profit: ticket })
}

// Comments A and B and two trades without comment, one symbol.
const commented = [t(1, 'EURUSD', 'B'), t(2, 'EURUSD', null), t(3, 'EURUSD', 'A'), t(4, 'EURUSD', ''), t(5, 'EURUSD', 'B')]
// One comment, symbols GBPUSD and EURUSD.
const bySymbol = [t(11, 'GBPUSD', 'x'), t(12, 'EURUSD', 'x'), t(13, 'GBPUSD', 'x')]
const plain = [t(21, 'EURUSD', 'x'), t(22, 'EURUSD', 'x')]

const reports = new Map([
  [1, report(1, { name: 'Alpha' })],
  [2, report(2, { expert: 'Grid EA', deposit: 6000 })],
  [3, report(3, { deposit: null })],
])
const tradesOf: Record<number, Trade[]> = { 1: commented, 2: bySymbol, 3: plain }
const readTrades = async (id: number) => tradesOf[id]

function choice(fields: Partial<OptimizerChoice>): OptimizerChoice {
  return { mode: 'multi', selection: [], deepSplit: false, single: null, splitKind: 'comment', ...fields }
}

const tickets = (trades: Trade[]) => trades.map((x) => x.ticket)

describe('labels', () => {
  it.each([
    [{ name: 'Run', expert: 'EA' }, 'Run'],
    [{ name: '', expert: 'EA' }, 'EA'],
    [{ name: null, expert: null }, 'Backtest'],
    [undefined, '—'],
  ])('%o is labelled %s', (r, label) => {
    expect(reportLabel(r)).toBe(label)
  })

  it.each([
    ['2024.01.01 00:00', '2024.12.31 23:59', '2024.01.01 — 2024.12.31'],
    ['2024-01-01', null, '—'],
    [null, '2024-01-01', '—'],
  ])('period of %s and %s', (from, to, text) => {
    expect(periodText({ date_from: from, date_to: to })).toBe(text)
  })
})

describe('buildComponents in mode "multi"', () => {
  it('keeps each ticked backtest whole, in the order of ticking', async () => {
    const built = await buildComponents(choice({ selection: [2, 1] }), reports, readTrades, [])
    expect(built.components.map((c) => [c.key, c.label, c.deposit, c.trades.length])).toEqual([
      ['r:2', 'Grid EA', 6000, 3],
      ['r:1', 'Alpha', 9000, 5],
    ])
    expect(built.sources).toEqual([{ reportId: 2 }, { reportId: 1 }])
  })

  it('splits inside the backtests: comments with the empty one last, else symbols, else whole', async () => {
    const built = await buildComponents(choice({ selection: [1, 2, 3], deepSplit: true }), reports, readTrades, [])
    expect(built.components.map((c) => [c.key, c.label, c.deposit, tickets(c.trades)])).toEqual([
      ['rc:1:A', 'Alpha · A', 3000, [3]],
      ['rc:1:B', 'Alpha · B', 3000, [1, 5]],
      ['rc:1:', 'Alpha · —', 3000, [2, 4]],
      ['rs:2:EURUSD', 'Grid EA · EURUSD', 3000, [12]],
      ['rs:2:GBPUSD', 'Grid EA · GBPUSD', 3000, [11, 13]],
      ['r:3', 'Backtest', 0, [21, 22]],
    ])
    expect(built.sources).toEqual([
      { reportId: 1, filterKind: 'comment', filterValue: 'A' },
      { reportId: 1, filterKind: 'comment', filterValue: 'B' },
      { reportId: 1, filterKind: 'comment', filterValue: '' },
      { reportId: 2, filterKind: 'symbol', filterValue: 'EURUSD' },
      { reportId: 2, filterKind: 'symbol', filterValue: 'GBPUSD' },
      { reportId: 3 },
    ])
  })

  it('a backtest with one comment and one symbol stays one component', async () => {
    const built = await buildComponents(choice({ selection: [3], deepSplit: true }), reports, readTrades, [])
    expect(built.components.map((c) => c.key)).toEqual(['r:3'])
  })

  it('fails when the deals of a ticked backtest cannot be read', async () => {
    const failing = async () => {
      throw new Error('database is locked')
    }
    await expect(buildComponents(choice({ selection: [1, 2] }), reports, failing, [])).rejects.toThrow('database is locked')
  })
})

describe('buildComponents in mode "single"', () => {
  it('by comment leaves the trades without a comment out of every component', async () => {
    const built = await buildComponents(choice({ mode: 'single', single: 1 }), reports, readTrades, commented)
    expect(built.components.map((c) => [c.key, c.label, c.deposit, tickets(c.trades)])).toEqual([
      ['comment:A', 'A', 4500, [3]],
      ['comment:B', 'B', 4500, [1, 5]],
    ])
    expect(built.sources).toEqual([
      { reportId: 1, filterKind: 'comment', filterValue: 'A' },
      { reportId: 1, filterKind: 'comment', filterValue: 'B' },
    ])
  })

  it('by symbol takes every trade of the symbol', async () => {
    const built = await buildComponents(choice({ mode: 'single', single: 2, splitKind: 'symbol' }), reports, readTrades, bySymbol)
    expect(built.components.map((c) => [c.key, c.deposit, tickets(c.trades)])).toEqual([
      ['symbol:EURUSD', 3000, [12]],
      ['symbol:GBPUSD', 3000, [11, 13]],
    ])
  })

  it('without a chosen backtest builds nothing', async () => {
    expect((await buildComponents(choice({ mode: 'single' }), reports, readTrades, commented)).components).toEqual([])
  })
})

describe('count line and run allowed', () => {
  it.each([
    ['multi, one ticked', choice({ selection: [1] }), [], 1, false],
    ['multi, two ticked', choice({ selection: [1, 2] }), [], 2, true],
    ['multi split, one ticked', choice({ selection: [1], deepSplit: true }), [], 1, true],
    ['multi split, none ticked', choice({ deepSplit: true }), [], 0, false],
    ['single, none chosen', choice({ mode: 'single' }), commented, 0, false],
    ['single by comment', choice({ mode: 'single', single: 1 }), commented, 2, true],
    ['single by symbol, one symbol', choice({ mode: 'single', single: 1, splitKind: 'symbol' }), commented, 1, false],
    ['single while the trades load', choice({ mode: 'single', single: 1 }), [], 0, false],
  ])('%s', (_, c, single, count, allowed) => {
    expect(componentCount(c, single)).toBe(count)
    expect(runAllowed(c, single)).toBe(allowed)
  })
})
