// @vitest-environment node
import { describe, expect, it } from 'vitest'
import type { PortfolioListRow } from '../../src/db/dbRecords'
import {
  backtestBottomColumns,
  backtestCells,
  backtestSortValue,
  inGroup,
  moneyCell,
  numberCell,
  percentCell,
  portfolioBottomColumns,
  portfolioCells,
  portfolioSortValue,
  type BottomColumnKey,
} from '../../src/lists/bottomPanel'
import { headerText, nextSort, sortedBy } from '../../src/stats/listSort'
import type { ListStats } from '../../src/stats/records'
import { figures, listRow } from './listRows'

function portfolioRow(id: number, fields: Partial<PortfolioListRow> = {}): PortfolioListRow {
  return {
    id,
    name: `P${id}`,
    description: null,
    created_at: id,
    group_id: null,
    group_name: null,
    list_stats: null,
    equity_recon: null,
    cloud_id: null,
    items: 0,
    ...fields,
  }
}

const cellText = (cells: { key: string; text: string }[]) => Object.fromEntries(cells.map((c) => [c.key, c.text]))

describe('the bottom panel', () => {
  it('has 15 backtest columns and 14 portfolio columns besides the check box', () => {
    expect(backtestBottomColumns.map((c) => c.key)).toEqual(
      'name symbol tf pl trades wr pf stab sym ddusd dd wl retdd avgw avgl'.split(' '),
    )
    expect(portfolioBottomColumns.map((c) => c.headerKey).slice(0, 2)).toEqual(['bts.thStrategy', 'bts.thItems'])
    expect(portfolioBottomColumns).toHaveLength(14)
  })

  it.each([
    [1234.5, '1,234.50', '$1,234.5', '1234.50%'],
    [-1234.56, '-1,234.56', '-$1,234.6', '-1234.56%'],
    [56.25, '56.25', '$56.3', '56.25%'],
    [0, '0.00', '$0.0', '0.00%'],
    [undefined, '—', '—', '—'],
    [NaN, '—', '—', '—'],
    [Infinity, '—', '—', '—'],
  ])('writes %j as the number %j, the money %j and the percent %j', (v, number, money, percent) => {
    const s = figures()
    expect([numberCell(s, v), moneyCell(s, v), percentCell(s, v)]).toEqual([number, money, percent])
    expect([numberCell(undefined, 5), moneyCell(undefined, 5), percentCell(undefined, 5)]).toEqual(['—', '—', '—'])
  })

  it('shows a backtest with its figures, and before them its own trade count and dashes', () => {
    const row = listRow(3, { name: 'Trend', symbol: 'XAUUSD', period: 'M15', trades: 41 })
    expect(cellText(backtestCells(row, undefined))).toMatchObject({
      name: 'Trend',
      symbol: 'XAUUSD',
      tf: 'M15',
      pl: '—',
      trades: '41',
      wr: '—',
      pf: '—',
    })
    expect(cellText(backtestCells(listRow(4, { symbol: null, trades: null, expert: null, period: null }), undefined))).toMatchObject({
      name: 'Backtest',
      symbol: '—',
      tf: '',
      trades: '—',
    })
    const s = figures({ pl: -1500.25, trades: 40, winRate: 62.5, pf: 1.8, ddUsd: 300, ddPct: 3.04, avgWin: 40, avgLoss: -25.55 })
    const cells = backtestCells(row, s)
    expect(cellText(cells)).toMatchObject({ pl: '-$1,500.2', trades: '40', wr: '62.50%', pf: '1.80', ddusd: '$300.0', dd: '3.04%', avgl: '-$25.5' })
    expect(Object.fromEntries(cells.map((c) => [c.key, c.cls]))).toMatchObject({ pl: 'neg', pf: 'pos', ddusd: 'amber', dd: 'amber', avgw: 'pos', avgl: 'neg', tf: 'dim' })
    expect(backtestCells(row, undefined).find((c) => c.key === 'pl')!.cls).toBe('pos')
  })

  it('shows a portfolio with its item count and no trade count before its figures', () => {
    expect(cellText(portfolioCells(portfolioRow(1, { name: 'Mix' }), '3 items', undefined))).toEqual({
      name: 'Mix',
      symbol: '3 items',
      ...Object.fromEntries('pl trades wr pf stab sym ddusd dd wl retdd avgw avgl'.split(' ').map((k) => [k, '—'])),
    })
  })

  it.each([
    ['all', null, true],
    ['all', 4, true],
    ['4', 4, true],
    ['4', 5, false],
    ['4', null, false],
  ])('with the group filter %j shows a row of the group %j: %j', (filter, group_id, shown) => {
    expect(inGroup({ group_id }, filter)).toBe(shown)
  })
})

describe('sorting the bottom panel', () => {
  const stats = new Map<number, ListStats>([
    [1, figures({ pf: 1.5, trades: 10 })],
    [3, figures({ pf: 2.5, trades: 30 })],
    [4, figures({ pf: 1.5, trades: NaN })],
  ])
  const rows = [listRow(1), listRow(2), listRow(3), listRow(4), listRow(5)]
  const order = (key: BottomColumnKey, dir: 'asc' | 'desc') =>
    sortedBy(rows, (r) => backtestSortValue(r, key, stats.get(r.id)), dir).map((r) => r.id)

  it('puts the rows without the figure last when descending and first when ascending, keeping list order among them', () => {
    expect(order('pf', 'desc')).toEqual([3, 1, 4, 2, 5])
    expect(order('pf', 'asc')).toEqual([2, 5, 1, 4, 3])
    expect(order('trades', 'desc')).toEqual([3, 1, 2, 4, 5])
  })

  it('sorts names without letter case, the symbols as text and the periods as they stand', () => {
    const named = [listRow(1, { name: 'beta' }), listRow(2, { name: 'Alpha' }), listRow(3, { name: null, expert: 'Gamma' })]
    expect(sortedBy(named, (r) => backtestSortValue(r, 'name', undefined), 'asc').map((r) => r.id)).toEqual([2, 1, 3])
    const periods = [listRow(1, { period: 'M15' }), listRow(2, { period: 'H1' }), listRow(3, { period: null })]
    expect(sortedBy(periods, (r) => backtestSortValue(r, 'tf', undefined), 'asc').map((r) => r.id)).toEqual([3, 2, 1])
  })

  it('sorts portfolios by item count in the second column', () => {
    const pf = [portfolioRow(1), portfolioRow(2), portfolioRow(3)]
    const counts = new Map([
      [1, 2],
      [2, 5],
      [3, 2],
    ])
    expect(sortedBy(pf, (p) => portfolioSortValue(p, counts.get(p.id)!, 'symbol', undefined), 'desc').map((p) => p.id)).toEqual([2, 1, 3])
    expect(portfolioSortValue(portfolioRow(1), 0, 'tf', undefined)).toBe('')
  })

  it('flips the direction on the sort column and starts a new one descending', () => {
    expect(nextSort(null, 'desc', 'pf')).toEqual(['pf', 'desc'])
    expect(nextSort('pf', 'desc', 'pf')).toEqual(['pf', 'asc'])
    expect(nextSort('pf', 'asc', 'pf')).toEqual(['pf', 'desc'])
    expect(nextSort('pf', 'asc', 'name')).toEqual(['name', 'desc'])
    expect([headerText('PF', 'pf', 'pf', 'desc'), headerText('PF', 'pf', 'pf', 'asc'), headerText('PF', 'pf', 'wr', 'asc')]).toEqual([
      'PF ↓',
      'PF ↑',
      'PF',
    ])
  })
})
