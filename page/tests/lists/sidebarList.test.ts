// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { entryFigures, entryRange, sidebarBuckets } from '../../src/lists/sidebarList'

const row = (id: number, group_name: string | null) => ({ id, group_name })

describe('the sidebar buckets', () => {
  it('always start with the ungrouped bucket, also when it is empty', () => {
    expect(sidebarBuckets([], 'backtests')).toEqual([{ key: '__ungrouped', name: null, rows: [] }])
    expect(sidebarBuckets([row(1, 'G')], 'backtests').map((b) => [b.key, b.rows.length])).toEqual([
      ['__ungrouped', 0],
      ['g:G', 1],
    ])
  })

  it('order the groups by name whatever the letter case, keep list order inside, and merge equal names', () => {
    const rows = [row(9, 'gamma'), row(8, 'Alpha'), row(7, null), row(6, 'beta'), row(5, 'Alpha'), row(4, ''), row(3, 'gamma')]
    const buckets = sidebarBuckets(rows, 'backtests')
    expect(buckets.map((b) => [b.key, b.name, b.rows.map((r) => r.id)])).toEqual([
      ['__ungrouped', null, [7, 4]],
      ['g:Alpha', 'Alpha', [8, 5]],
      ['g:beta', 'beta', [6]],
      ['g:gamma', 'gamma', [9, 3]],
    ])
  })

  it('key the portfolio buckets apart from the backtest ones', () => {
    expect(sidebarBuckets([row(1, 'G'), row(2, null)], 'portfolios').map((b) => b.key)).toEqual(['__pf_ungrouped', 'pfg:G'])
  })
})

describe('a sidebar entry', () => {
  it.each([
    ['2024-01-01 00:00', '2024-03-31 23:59', '2024-01-01 – 2024-03-31'],
    ['2024.01.01', null, '2024.01.01'],
    [null, '2024-03-31', '2024-03-31'],
    ['', '', '—'],
    [null, null, '—'],
  ])('shows the range of %j and %j as %j', (date_from, date_to, text) => {
    expect(entryRange({ date_from, date_to })).toBe(text)
  })

  it.each([
    [1234.6, 10000, '+$1,235', '+12.3%', 'pos'],
    [-40.4, 1000, '-$40', '-4.0%', 'neg'],
    [40, 0, '+$40', '', 'pos'],
    [40, null, '+$40', '', 'pos'],
    [40, -100, '+$40', '', 'pos'],
    [null, 1000, '+$0', '+0.0%', 'pos'],
    [0, 1000, '+$0', '+0.0%', 'pos'],
    [-0.3, 1000, '-$0', '0.0%', 'neg'],
    [NaN, 1000, '+$0', '+0.0%', 'pos'],
  ])('shows a profit of %j on a deposit of %j as %j over %j (%s)', (profit, deposit, p, ret, cls) => {
    expect(entryFigures({ profit, list_stats: null, deposit })).toEqual({ profit: p, ret, cls })
  })

  it.each([
    [null, '{"pl":-250.4}', '-$250', '-2.5%', 'neg'],
    [120, '{"pl":-250.4}', '+$120', '+1.2%', 'pos'],
    [null, '{"pl":"x"}', '+$0', '+0.0%', 'pos'],
    [null, 'not json', '+$0', '+0.0%', 'pos'],
  ])('shows a report profit of %j with list figures %s as %j over %j (%s)', (profit, list_stats, p, ret, cls) => {
    expect(entryFigures({ profit, list_stats, deposit: 10000 })).toEqual({ profit: p, ret, cls })
  })
})
