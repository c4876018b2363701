import { describe, expect, it } from 'vitest'
import {
  displayName,
  groupBlocks,
  matchesFilters,
  sortRows,
  type ListFilters,
} from '../../src/lists/backtestList'
import type { ListSortKey, SortDir } from '../../src/stats/listSort'
import type { GroupRow } from '../../src/db/dbRecords'
import type { ListStats } from '../../src/stats/records'
import { figures, grouped, listRow } from './listRows'

const NONE: ListFilters = { search: '', source: '', group: '' }
const gold: GroupRow = { id: 7, name: 'gold' }
const alpha: GroupRow = { id: 3, name: 'Alpha' }

describe('display name', () => {
  it.each([
    [{ name: 'Mine', expert: 'EA' }, 'Mine'],
    [{ name: '', expert: 'EA' }, 'EA'],
    [{ name: null, expert: 'EA' }, 'EA'],
    [{ name: null, expert: '' }, 'Backtest'],
    [{ name: null, expert: null }, 'Backtest'],
  ])('%j shows as %j', (row, shown) => {
    expect(displayName(row)).toBe(shown)
  })
})

describe('filters', () => {
  const row = listRow(1, { name: 'Gold Breakout', expert: 'Breaker', symbol: 'XAUUSD', platform: 'mt4' })
  it.each<[Partial<ListFilters>, boolean]>([
    [{}, true],
    [{ search: 'gold' }, true],
    [{ search: '  BREAKOUT ' }, true],
    [{ search: 'breaker' }, true],
    [{ search: 'xauusd' }, true],
    [{ search: 'out break' }, true],
    [{ search: 'eurusd' }, false],
    [{ search: '   ' }, true],
    [{ source: 'MT4' }, true],
    [{ source: 'MT5' }, false],
    [{ group: '0' }, true],
    [{ group: '7' }, false],
    [{ search: 'gold', source: 'MT5' }, false],
  ])('%j keeps the row: %j', (filters, kept) => {
    expect(matchesFilters(row, { ...NONE, ...filters })).toBe(kept)
  })

  it.each([
    ['', 'MT5', true],
    ['mt5', 'MT5', true],
    ['', 'MT4', false],
  ])('a row of platform %j under source %j is kept: %j', (platform, source, kept) => {
    expect(matchesFilters(listRow(1, { platform }), { ...NONE, source })).toBe(kept)
  })

  it('keeps a row of a given group only under that group', () => {
    const row = grouped(1, gold)
    expect(matchesFilters(row, { ...NONE, group: '7' })).toBe(true)
    expect(matchesFilters(row, { ...NONE, group: '0' })).toBe(false)
    expect(matchesFilters(row, { ...NONE, group: '3' })).toBe(false)
  })

  it('counts a row whose group is gone as ungrouped', () => {
    const row = listRow(1, { group_id: 99, group_name: null })
    expect(matchesFilters(row, { ...NONE, group: '0' })).toBe(true)
    expect(matchesFilters(row, { ...NONE, group: '99' })).toBe(false)
  })
})

function blockSummary(blocks: ReturnType<typeof groupBlocks>) {
  return blocks.map((b) => [b.group?.name ?? null, b.rows.map((r) => r.id)])
}

describe('group blocks', () => {
  const rows = [listRow(1), grouped(2, gold), listRow(3, { symbol: 'XAUUSD' }), grouped(4, alpha, { platform: 'mt4' })]
  const groups = [alpha, gold, { id: 9, name: 'Beta' }]

  it.each<[Partial<ListFilters>, [string | null, number[]][]]>([
    [
      {},
      [
        [null, [3, 1]],
        ['Alpha', [4]],
        ['Beta', []],
        ['gold', [2]],
      ],
    ],
    [{ group: '0' }, [[null, [3, 1]]]],
    [{ group: '7' }, [['gold', [2]]]],
    [{ group: '9' }, [['Beta', []]]],
    [{ search: 'xau' }, [[null, [3]]]],
    [{ source: 'MT4' }, [['Alpha', [4]]]],
    [{ search: 'nothing' }, []],
    [{ search: 'nothing', group: '9' }, []],
  ])('with %j the blocks are %j', (filters, expected) => {
    expect(blockSummary(groupBlocks(rows, groups, { ...NONE, ...filters }, 'recent', 'desc', new Map()))).toEqual(
      expected,
    )
  })

  it('shows no ungrouped block when every row has a group, and every named group in an empty library', () => {
    expect(blockSummary(groupBlocks([grouped(2, gold)], groups, NONE, 'recent', 'desc', new Map()))).toEqual([
      ['Alpha', []],
      ['Beta', []],
      ['gold', [2]],
    ])
    expect(blockSummary(groupBlocks([], groups, NONE, 'recent', 'desc', new Map()))).toEqual([
      ['Alpha', []],
      ['Beta', []],
      ['gold', []],
    ])
    expect(groupBlocks([], [], NONE, 'recent', 'desc', new Map())).toEqual([])
  })
})

describe('sorting', () => {
  // listReports order: newest first
  const rows = [
    listRow(5, { created_at: 500, name: 'beta', profit: 10, trades: 3 }),
    listRow(4, { created_at: 400, name: 'Alpha', profit: null, trades: null }),
    listRow(3, { created_at: 300, name: null, expert: 'gamma', profit: 10, trades: 7 }),
    listRow(2, { created_at: 200, name: 'alpha', profit: -5, trades: 3 }),
    listRow(1, { created_at: 100, name: 'delta', profit: 40, trades: 1 }),
  ]
  const stats = new Map<number, ListStats>([
    [5, figures({ pl: 12, trades: 3, pf: 1.5, ddPct: 3, winRate: 60 })],
    [3, figures({ pl: 12, trades: 8, pf: 2.5, ddPct: 1, winRate: 40 })],
    [1, figures({ pl: -20, pf: 0.5, ddPct: 3, winRate: 60 })],
  ])

  it.each<[ListSortKey, SortDir, number[]]>([
    ['recent', 'desc', [5, 4, 3, 2, 1]],
    ['recent', 'asc', [1, 2, 3, 4, 5]],
    ['name', 'asc', [4, 2, 5, 1, 3]],
    ['name', 'desc', [3, 1, 5, 4, 2]],
    ['pl', 'desc', [5, 3, 4, 2, 1]],
    ['pl', 'asc', [1, 2, 4, 5, 3]],
    ['tr', 'desc', [3, 5, 2, 4, 1]],
    ['pf', 'desc', [3, 5, 1, 4, 2]],
    ['pf', 'asc', [4, 2, 1, 5, 3]],
    ['dd', 'asc', [4, 2, 3, 5, 1]],
    ['wr', 'desc', [5, 1, 3, 4, 2]],
  ])('by %j %j gives %j', (key, dir, order) => {
    expect(sortRows(rows, key, dir, stats).map((r) => r.id)).toEqual(order)
  })

  it('moves a row once its figures arrive', () => {
    const more = new Map(stats).set(2, figures({ pf: 9 }))
    expect(sortRows(rows, 'pf', 'desc', more).map((r) => r.id)).toEqual([2, 3, 5, 1, 4])
  })

  it('sorts inside each block', () => {
    const blocks = groupBlocks(
      [listRow(1, { profit: 1 }), grouped(2, gold, { profit: 5 }), listRow(3, { profit: 9 }), grouped(4, gold, { profit: 7 })],
      [gold],
      NONE,
      'pl',
      'desc',
      new Map(),
    )
    expect(blockSummary(blocks)).toEqual([
      [null, [3, 1]],
      ['gold', [4, 2]],
    ])
  })
})
