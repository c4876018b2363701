import { describe, expect, it } from 'vitest'
import { formatWholeMoney, multiplierOf, portfolioItems, type CompositionRow } from '../../src/lists/portfolioEditor'

describe('the multiplier rule', () => {
  it.each<[string | number, number]>([
    ['', 1],
    ['0', 1],
    [0, 1],
    ['0.0', 1],
    ['-3', 0.0001],
    [-3, 0.0001],
    ['0.00001', 0.0001],
    ['0.000001', 0.0001],
    ['0.0001', 0.0001],
    ['2.5', 2.5],
    [2.5, 2.5],
    ['3x', 3],
    [' 4', 4],
    ['abc', 1],
    ['Infinity', 1],
    ['1e400', 1],
    ['1e-9', 0.0001],
  ])('%j gives %j', (entry, multiplier) => {
    expect(multiplierOf(entry)).toBe(multiplier)
  })
})

describe('the saved member list', () => {
  const member = (reportId: number, fields: Partial<CompositionRow> = {}): CompositionRow => ({
    reportId,
    included: true,
    multiplier: '1',
    filterKind: null,
    filterValue: null,
    ...fields,
  })

  it('puts included members first, then ticked backtests in tick order, numbered without gaps', () => {
    const items = portfolioItems(
      [
        member(4, { multiplier: '2' }),
        member(5, { included: false }),
        member(6, { filterKind: 'comment', filterValue: '', multiplier: '' }),
        member(7, { filterKind: 'symbol', filterValue: 'XAUUSD', multiplier: '-1' }),
      ],
      [9, 4],
      { 9: '0.5', 4: '' },
    )
    expect(items).toEqual([
      { reportId: 4, multiplier: 2, sortOrder: 0, filterKind: null, filterValue: null },
      { reportId: 6, multiplier: 1, sortOrder: 1, filterKind: 'comment', filterValue: '' },
      { reportId: 7, multiplier: 0.0001, sortOrder: 2, filterKind: 'symbol', filterValue: 'XAUUSD' },
      { reportId: 9, multiplier: 0.5, sortOrder: 3 },
      { reportId: 4, multiplier: 1, sortOrder: 4 },
    ])
  })

  it('saves a filter kind without a value as the empty text, and no value without a kind', () => {
    const items = portfolioItems(
      [member(1, { filterKind: 'comment', filterValue: null }), member(2, { filterKind: null, filterValue: 'x' })],
      [],
      {},
    )
    expect(items.map((i) => [i.filterKind, i.filterValue])).toEqual([
      ['comment', ''],
      [null, null],
    ])
  })
})

describe('whole dollars', () => {
  it.each([
    [null, '—'],
    [1234.6, '$1,235'],
    [-40, '-$40'],
    [0, '$0'],
  ])('%j reads %j', (v, text) => {
    expect(formatWholeMoney(v)).toBe(text)
  })
})
