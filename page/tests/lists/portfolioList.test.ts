// @vitest-environment node
import { describe, expect, it } from 'vitest'
import type { GroupRow, PortfolioItemRow, PortfolioListRow } from '../../src/db/dbRecords'
import {
  memberLine,
  portfolioBlocks,
  portfolioLine,
  portfolioSortMenu,
  portfolioSubline,
  sortPortfolios,
  type PortfolioFilters,
} from '../../src/lists/portfolioList'
import { menuSortDir } from '../../src/stats/listSort'
import type { ListStats } from '../../src/stats/records'
import { figures, listRow } from './listRows'

function pf(id: number, fields: Partial<PortfolioListRow> = {}): PortfolioListRow {
  return {
    id,
    name: `P${id}`,
    description: null,
    created_at: 1_700_000_000_000 + id,
    group_id: null,
    group_name: null,
    list_stats: null,
    equity_recon: null,
    cloud_id: null,
    items: 1,
    ...fields,
  }
}

const g1: GroupRow = { id: 1, name: 'beta' }
const g2: GroupRow = { id: 2, name: 'Alpha' }
const g3: GroupRow = { id: 3, name: 'empty' }
const inGroup = (id: number, g: GroupRow, fields: Partial<PortfolioListRow> = {}) => pf(id, { group_id: g.id, group_name: g.name, ...fields })

const rows = [pf(6, { name: 'Gold mix', description: 'XAU breakout' }), inGroup(5, g1), inGroup(4, g2, { name: 'Trend' }), pf(3), inGroup(2, { id: 9, name: 'gone' }, { group_name: null })]
const none = new Map<number, ListStats>()

function shape(filters: PortfolioFilters) {
  return portfolioBlocks(rows, [g1, g2, g3], filters, 'recent', 'desc', none).map((b) => [b.group?.name ?? '', b.rows.map((r) => r.id)])
}

describe('the portfolio list', () => {
  it.each([
    [{ search: '', group: '' }, [['', [6, 3, 2]], ['Alpha', [4]], ['beta', [5]], ['empty', []]]],
    [{ search: 'xau', group: '' }, [['', [6]]]],
    [{ search: '  TREND ', group: '' }, [['Alpha', [4]]]],
    [{ search: 'nothing', group: '' }, []],
    [{ search: '', group: '0' }, [['', [6, 3, 2]]]],
    [{ search: '', group: '3' }, [['empty', []]]],
    [{ search: '', group: '1' }, [['beta', [5]]]],
  ])('with %j shows the blocks %j', (filters, blocks) => {
    expect(shape(filters)).toEqual(blocks)
  })

  it('sorts by the figures, 0 without them, never by anything else, and keeps newest first on ties', () => {
    const list = [pf(5), pf(4), pf(3), pf(2)]
    const stats = new Map([
      [4, figures({ pf: 2 })],
      [3, figures({ pf: -1 })],
      [2, figures({ pf: 2 })],
    ])
    expect(sortPortfolios(list, 'pf', 'desc', stats).map((p) => p.id)).toEqual([4, 2, 5, 3])
    expect(sortPortfolios(list, 'pf', 'asc', stats).map((p) => p.id)).toEqual([3, 5, 4, 2])
    expect(sortPortfolios(list, 'recent', 'asc', stats).map((p) => p.id)).toEqual([2, 3, 4, 5])
    const named = [pf(1, { name: 'beta' }), pf(2, { name: 'Alpha' }), pf(3, { name: 'gamma' })]
    expect(sortPortfolios(named, 'name', 'asc', none).map((p) => p.id)).toEqual([2, 1, 3])
  })

  it('offers Recent, Name, Net profit and PF largest first, Max DD % smallest first', () => {
    expect(portfolioSortMenu.map((e) => [e.key, e.labelKey + e.arrow, menuSortDir(e.key)])).toEqual([
      ['recent', 'bts.sortRecent', 'desc'],
      ['name', 'pfs.sortName', 'desc'],
      ['pl', 'bts.thNetProfit ↓', 'desc'],
      ['pf', 'bts.thPf ↓', 'desc'],
      ['dd', 'bts.thMaxDdPct ↑', 'asc'],
    ])
  })

  it.each([
    [{ created_at: Date.UTC(2024, 2, 5, 23, 59), description: null }, '2024-03-05'],
    [{ created_at: Date.UTC(2024, 2, 5), description: 'three strategies' }, '2024-03-05 · three strategies'],
    [{ created_at: Date.UTC(2024, 2, 5), description: '' }, '2024-03-05'],
  ])('writes the small line of %j as %j', (row, text) => {
    expect(portfolioSubline(row)).toBe(text)
  })

  it('shows a row without figures with dashes and dots, and with them formatted', () => {
    const waiting = portfolioLine(pf(1), 3, undefined)
    expect([waiting.members, waiting.pl, waiting.trades, ...waiting.cells.map((c) => c.text)]).toEqual([
      3, '—', '…', '…', '—', '—', '…', '—', '…', '—', '—', '—', '—',
    ])
    const s = figures({ pl: -1234.5, trades: 70, winRate: 68.571, pf: 2.49, symmetry: 79.5, ddUsd: 180, ddPct: 0.9, avgWin: 42.13, avgLoss: -36.94 })
    const line = portfolioLine(pf(1), 3, s)
    expect([line.pl, line.plClass, line.trades]).toEqual(['-$1,234.50', 'neg', '70'])
    expect(Object.fromEntries(line.cells.map((c) => [c.col, [c.text, c.cls]]))).toMatchObject({
      wr: ['68.57%', ''],
      pf: ['2.49', 'pos'],
      sym: ['79.50%', ''],
      ddusd: ['$180.0', 'amber'],
      dd: ['0.90%', 'amber'],
      avgw: ['$42.1', 'pos'],
      avgl: ['-$36.9', 'neg'],
    })
  })
})

describe('a member row', () => {
  const item = (fields: Partial<PortfolioItemRow> = {}): PortfolioItemRow => ({
    portfolio_id: 1,
    report_id: 4,
    multiplier: 1,
    sort_order: 0,
    filter_kind: null,
    filter_value: null,
    ...fields,
  })
  const rep = listRow(4, { name: 'Trend', symbol: 'EURUSD,GBPUSD', period: 'H1', profit: 812.4, trades: 33 })

  it('shows its backtest’s own figures, whole and unscaled, or the tester’s before them', () => {
    const own = memberLine(item({ multiplier: 0.333333 }), rep, figures({ pl: 500, trades: 30, winRate: 50 }))
    expect(own).toMatchObject({ multiplier: '×0.3333', name: 'Trend', filter: null, symbol: 'EURUSD +1', tf: 'H1', pl: '$500.00', trades: '30' })
    expect(own.cells[0].text).toBe('50.00%')
    const before = memberLine(item({ multiplier: 2 }), rep, undefined)
    expect(before).toMatchObject({ multiplier: '×2', pl: '$812.40', trades: '33', period: '2024-01-01 — 2024-03-31' })
    expect(before.cells.map((c) => c.text)).toEqual(Array(10).fill('—'))
  })

  it.each([
    [{ filter_kind: 'comment', filter_value: 'grid' }, 'grid'],
    [{ filter_kind: 'comment', filter_value: '' }, '—'],
    [{ filter_kind: 'symbol', filter_value: null }, '—'],
    [{ filter_kind: null, filter_value: 'stray' }, null],
  ])('tags the filter %j as %j', (fields, tag) => {
    expect(memberLine(item(fields as Partial<PortfolioItemRow>), rep, undefined).filter).toBe(tag)
  })

  it('shows a member whose backtest is gone with dashes', () => {
    expect(memberLine(item(), undefined, undefined)).toMatchObject({ name: '—', period: '—', symbol: '—', tf: '—', pl: '—', trades: '—' })
  })
})
