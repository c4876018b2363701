import '../charts/uplotEnv'
import { describe, expect, it } from 'vitest'
import {
  depositShares,
  formatPf,
  formatPrintNumber,
  formatPrintUsd,
  generationTime,
  monthValues,
  pdfKpiTiles,
  printSignClass,
  reportMiniCharts,
  strategyRows,
  tradeNote,
} from '../../src/analysis/pdfReport'
import type { TradeStats } from '../../src/stats/records'
import { computeStats } from '../../src/stats/stats'
import { miniBarOption, printedCurve } from '../../src/analysis/pdfCharts'
import { trade } from './tradeFixture'

describe('print number texts', () => {
  it.each([
    [1234.5, 2, '1,234.50', '$1,234.50'],
    [-1234.5, 2, '-1,234.50', '-$1,234.50'],
    [-0.004, 2, '0.00', '$0.00'],
    [-0.4, 0, '0', '$0'],
    [0, 2, '0.00', '$0.00'],
    [1e6, 0, '1,000,000', '$1,000,000'],
    [Number.NaN, 2, '—', '—'],
    [Infinity, 2, '—', '—'],
  ])('%s with %s decimals', (x, d, number, usd) => {
    expect(formatPrintNumber(x, d)).toBe(number)
    expect(formatPrintUsd(x, d)).toBe(usd)
  })

  it('writes absent values as 0', () => {
    expect(formatPrintNumber(undefined)).toBe('0.00')
    expect(formatPrintUsd(null)).toBe('$0.00')
  })

  it.each([
    [0.01, 'pos'],
    [0, ''],
    [-3, 'neg'],
  ])('colours %s as %j', (x, cls) => {
    expect(printSignClass(x)).toBe(cls)
  })
})

describe('dates', () => {
  it.each([
    [new Date(2026, 11, 14, 17, 40, 12), '2026-12-14 17:40'],
    [new Date(2024, 0, 5, 7, 3, 59), '2024-01-05 07:03'],
  ])('writes the generation time %s in the page\'s date form', (now, text) => {
    expect(generationTime(now)).toBe(text)
  })
})

describe('strategyRows', () => {
  it('groups by opening comment, sorted, without the trades that have none', () => {
    const at = Date.UTC(2024, 0, 2)
    const list = [
      trade('buy', at, at, 30, { commentOpen: 'beta' }),
      trade('buy', at, at, -10, { commentOpen: 'beta' }),
      trade('buy', at, at, 0, { commentOpen: 'alpha' }),
      trade('buy', at, at, 5, { commentOpen: 'alpha' }),
      trade('sell', at, at, -99, { commentOpen: null, commentClose: 'sl' }),
    ]
    const stats = { normPlMap: new Map([[list[3]!.ticket, 7]]) }
    expect(strategyRows(list, stats)).toEqual([
      { name: 'alpha', trades: 2, net: 7, pf: Infinity, winRate: 100, avg: 3.5 },
      { name: 'beta', trades: 2, net: 20, pf: 3, winRate: 50, avg: 10 },
    ])
    expect(formatPf(Infinity)).toBe('∞')
    expect(formatPf(3)).toBe('3.00')
    expect(tradeNote(list[4]!)).toBe('sl')
    expect(tradeNote({ commentOpen: '', commentClose: null })).toBe('—')
  })
})

describe('report figures', () => {
  const stats = { netProfit: 500, yearlyAvgProfit: 250, monthlyAvgProfit: 20, maxDdPct: 5 } as TradeStats

  it('takes shares of the deposit, all 0 without one', () => {
    expect(depositShares(stats, 1000)).toEqual({ ret: 50, yearly: 25, monthly: 2, annualDd: 5 })
    expect(depositShares(stats, 0)).toEqual({ ret: 0, yearly: 0, monthly: 0, annualDd: 0 })
  })

  it('pools the months of every year', () => {
    const byMonth = new Map([
      ['2023-01', { pl: 10, win: 1, loss: 0 }],
      ['2024-01', { pl: -4, win: 0, loss: 1 }],
      ['2024-12', { pl: 3, win: 1, loss: 0 }],
    ])
    const values = monthValues(byMonth)
    expect(values[0]).toBe(6)
    expect(values[11]).toBe(3)
    expect(values.slice(1, 11).every((v) => v === 0)).toBe(true)
  })
})

describe('a run the ratios cannot measure', () => {
  const t = (key: string) => key
  const tile = (stats: TradeStats, label: string) => pdfKpiTiles(stats, 10000, t).find((c) => c.label === label)
  const day = (d: number) => Date.UTC(2024, 0, d, 9)

  it.each([
    ['no trade', [], ['dashboard.profitFactor', 'dashboard.returnDd', 'dashboard.winRate', 'pdf.avgTrade', 'pdf.annualDd']],
    ['only wins', [trade('buy', day(2), day(3), 40), trade('sell', day(4), day(5), 25)], ['dashboard.returnDd', 'pdf.annualDd']],
  ] as const)('prints "—" without colour for what %s leaves unmeasured', (_name, trades, missing) => {
    const stats = computeStats([...trades], 10000)
    for (const label of missing) expect(tile(stats, label), label).toEqual({ label, value: '—', cls: '' })
  })

  it('prints the ratios of a run that lost and won', () => {
    const stats = computeStats([trade('buy', day(2), day(3), 60), trade('sell', day(4), day(5), -20)], 10000)
    expect(tile(stats, 'dashboard.profitFactor')).toEqual({ label: 'dashboard.profitFactor', value: '3.00', cls: 'pos' })
    expect(tile(stats, 'dashboard.winRate')).toEqual({ label: 'dashboard.winRate', value: '50.0%', cls: '' })
    expect(tile(stats, 'dashboard.returnDd')?.value).toBe('2.00')
  })

  it('holds the deposit over the run\'s dates without a trade, and keeps the curve of trades', () => {
    const span = { fromMs: Date.UTC(2024, 0, 1), toMs: Date.UTC(2024, 11, 31) }
    expect(printedCurve([], span, 5000)).toEqual([
      { timeMs: span.fromMs, balance: 5000 },
      { timeMs: span.toMs, balance: 5000 },
    ])
    expect(printedCurve([], null, 5000)).toEqual([])
    const curve = [{ timeMs: 1, balance: 7 }]
    expect(printedCurve(curve, span, 5000)).toBe(curve)
  })

  it('leaves the value axis of a chart without bars blank, and labels one with bars', () => {
    const charts = reportMiniCharts(computeStats([], 10000), [], t)
    expect(charts).toHaveLength(6)
    for (const chart of charts) {
      const axis = miniBarOption(chart.spec, 2).axes![1]!
      expect(axis.grid?.show, chart.caption).toBe(false)
      const values = axis.values as (u: unknown, splits: number[]) => string[]
      expect(values(null, [0, 0.5, 1])).toEqual(['', '', ''])
    }
    const traded = reportMiniCharts(computeStats([trade('buy', day(2), day(3), 60)], 10000), [], t)
    expect(miniBarOption(traded[0]!.spec, 2).axes![1]!.grid?.show).not.toBe(false)
  })
})
