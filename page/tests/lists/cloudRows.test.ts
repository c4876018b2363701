import { describe, expect, it } from 'vitest'
import type { CloudBacktestSummary, CloudPortfolioSummary } from '../../src/cloud/cloudRecords'
import {
  cloudBacktestFigures,
  cloudBacktestName,
  cloudBacktestRows,
  cloudPeriod,
  cloudPortfolioFigures,
  cloudPortfolioRows,
  failedBacktestName,
  importedBacktestName,
  syncedAt,
} from '../../src/lists/cloudRows'

function backtest(over: Partial<CloudBacktestSummary> = {}): CloudBacktestSummary {
  return {
    cloud_id: 1,
    name: 'Trend',
    ea_name: 'TrendEA',
    source_type: 'mt5',
    symbols: ['EURUSD', 'GBPUSD'],
    timeframe: 'H1',
    period_from: '2024-01-01',
    period_to: '2024-06-30',
    total_net_profit: 500,
    gross_profit: 900,
    gross_loss: -400,
    profit_factor: 2.25,
    profit_trades: 6,
    loss_trades: 4,
    total_trades: 10,
    balance_dd_max: 250,
    balance_dd_max_pct: 2.5,
    ...over,
  }
}

function portfolio(over: Partial<CloudPortfolioSummary> = {}): CloudPortfolioSummary {
  return {
    cloud_id: 7,
    name: 'Majors',
    description: 'EUR and GBP',
    items_count: 2,
    net_profit: 300,
    gross_profit: 600,
    gross_loss: -300,
    trades: 8,
    wins: 5,
    ...over,
  }
}

describe('cloud backtest figures', () => {
  it('derives the figures of a full summary', () => {
    expect(cloudBacktestFigures(backtest())).toEqual({
      winRate: 60,
      avgWin: 150,
      avgLoss: -100,
      wl: 1.5,
      pf: 2.25,
      ddUsd: 250,
      ddPct: 2.5,
      retDd: 2,
    })
  })

  it.each([
    ['no profit trades', { profit_trades: null }, ['winRate', 'avgWin', 'wl']],
    ['no trades', { total_trades: 0 }, ['winRate']],
    ['no losing trades', { loss_trades: 0 }, ['avgLoss', 'wl']],
    ['no gross loss', { gross_loss: null }, ['avgLoss', 'wl']],
    ['a zero drawdown', { balance_dd_max: 0 }, ['retDd']],
    ['no net profit', { total_net_profit: null }, ['retDd']],
    ['a zero average loss', { gross_loss: 0 }, ['wl']],
  ] as const)('leaves out what needs the figure with %s', (_, over, gone) => {
    const f = cloudBacktestFigures(backtest(over as Partial<CloudBacktestSummary>)) as unknown as Record<string, unknown>
    for (const key of gone) expect(f[key]).toBeNull()
    const kept = Object.keys(f).filter((k) => !(gone as readonly string[]).includes(k) && k !== 'ddUsd')
    for (const key of kept) expect(f[key]).not.toBeNull()
  })

  it('takes the loss as its size whatever its sign', () => {
    expect(cloudBacktestFigures(backtest({ gross_loss: 400 })).avgLoss).toBe(-100)
  })
})

describe('cloud portfolio figures', () => {
  it('derives the figures of a full summary', () => {
    expect(cloudPortfolioFigures(portfolio())).toEqual({ winRate: 62.5, pf: 2, avgWin: 120, avgLoss: -100, wl: 1.2 })
  })

  it.each([
    ['no trades', { trades: 0 }, { winRate: null, avgLoss: 60 }],
    ['only wins', { trades: 5 }, { avgLoss: null, wl: null }],
    ['no wins', { wins: 0 }, { winRate: 0, avgWin: null, wl: null }],
    ['no gross loss', { gross_loss: null }, { pf: null, avgLoss: null, wl: null }],
    ['a zero gross loss', { gross_loss: 0 }, { pf: null }],
    ['no wins count', { wins: null }, { winRate: null, avgWin: null, avgLoss: null, wl: null }],
  ] as const)('with %s', (_, over, expected) => {
    expect(cloudPortfolioFigures(portfolio(over as Partial<CloudPortfolioSummary>))).toMatchObject(expected)
  })
})

describe('cloud rows', () => {
  const items = [
    backtest({ cloud_id: 1, name: 'Trend', symbols: ['EURUSD'] }),
    backtest({ cloud_id: 2, name: null, ea_name: 'Scalper', source_type: 'mt4', symbols: ['XAUUSD'] }),
    backtest({ cloud_id: 3, name: 'Grid', ea_name: null, symbols: [] }),
  ]

  it.each([
    ['every item', [], { search: '', source: '' }, [1, 2, 3]],
    ['those not linked to a local item', [{ cloud_id: 2 }, { cloud_id: null }], { search: '', source: '' }, [1, 3]],
    ['those of the source', [], { search: '', source: 'MT4' }, [2]],
    ['those whose expert matches', [], { search: '  SCALP ', source: '' }, [2]],
    ['those whose symbol matches', [], { search: 'eurusd', source: '' }, [1]],
    ['none for a text nobody has', [], { search: 'null', source: '' }, []],
  ])('keeps %s', (_, local, filters, ids) => {
    expect(cloudBacktestRows(items, local, filters).map((r) => r.cloud_id)).toEqual(ids)
  })

  it('keeps portfolios not linked whose name or description matches', () => {
    const list = [portfolio({ cloud_id: 7 }), portfolio({ cloud_id: 8, name: 'Gold', description: null })]
    expect(cloudPortfolioRows(list, [], 'gbp').map((r) => r.cloud_id)).toEqual([7])
    expect(cloudPortfolioRows(list, [{ cloud_id: 7 }], '').map((r) => r.cloud_id)).toEqual([8])
    expect(cloudPortfolioRows(list, [], 'null')).toEqual([])
  })
})

describe('cloud names', () => {
  it.each([
    [{ name: 'A', ea_name: 'E' }, 'A', 'A', 'A'],
    [{ name: '', ea_name: 'E' }, 'E', '', ''],
    [{ name: null, ea_name: 'E' }, 'E', 'E', 'E'],
    [{ name: null, ea_name: '' }, 'Backtest', '', ''],
    [{ name: null, ea_name: null }, 'Backtest', '#9', '9'],
  ])('%o reads %s in the row', (over, row, imported, failed) => {
    const s = backtest({ cloud_id: 9, ...over })
    expect([cloudBacktestName(s), importedBacktestName(s), failedBacktestName(s)]).toEqual([row, imported, failed])
  })

  it('writes the period with missing ends as empty text', () => {
    expect(cloudPeriod(backtest())).toBe('2024-01-01 – 2024-06-30')
    expect(cloudPeriod(backtest({ period_to: null }))).toBe('2024-01-01 – ')
  })
})

describe('synced note', () => {
  const at = new Date(2026, 11, 16, 14, 5).getTime()
  const time = new Date(at).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })

  it('is null before the first sync', () => {
    expect(syncedAt(null)).toBeNull()
  })

  it('shows the time alone on the same day', () => {
    expect(syncedAt(at, new Date(2026, 11, 16, 23, 59).getTime())).toBe(time)
  })

  it('adds the date on another day', () => {
    expect(syncedAt(at, new Date(2026, 11, 17, 0, 1).getTime())).toBe(`${new Date(at).toLocaleDateString()} ${time}`)
  })
})
