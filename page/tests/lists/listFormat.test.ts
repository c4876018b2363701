import { describe, expect, it } from 'vitest'
import { formatFixed, formatMoney, formatPercent, formatPeriod, pfClass, signClass } from '../../src/lists/listFormat'

describe('list display rules', () => {
  it.each([
    [null, 2, '—'],
    [undefined, 2, '—'],
    [NaN, 2, '—'],
    [0, 2, '$0.00'],
    [1234.5, 2, '$1,234.50'],
    [-1234.5, 2, '-$1,234.50'],
    [-1234.5, 1, '-$1,234.5'],
    [1234567.891, 2, '$1,234,567.89'],
    [42.8, 1, '$42.8'],
  ])('formatMoney(%j, %j) is %j', (v, d, text) => {
    expect(formatMoney(v, d)).toBe(text)
  })

  it.each([
    [null, '—'],
    [1.4, '1.40'],
    [999.99, '999.99'],
    [-0.5, '-0.50'],
  ])('formatFixed(%j) is %j', (v, text) => {
    expect(formatFixed(v)).toBe(text)
  })

  it.each([
    [undefined, '…'],
    [66.666, '66.67%'],
    [0, '0.00%'],
  ])('formatPercent(%j) is %j', (v, text) => {
    expect(formatPercent(v)).toBe(text)
  })

  it.each([
    [{ date_from: '2024.01.01 00:00', date_to: '2024.03.31 23:59' }, '2024.01.01 — 2024.03.31'],
    [{ date_from: '2024-01-01', date_to: '2024-03-31' }, '2024-01-01 — 2024-03-31'],
    [{ date_from: '', date_to: '2024-03-31' }, '—'],
    [{ date_from: '2024-01-01', date_to: null }, '—'],
  ])('formatPeriod(%j) is %j', (row, text) => {
    expect(formatPeriod(row)).toBe(text)
  })

  it.each([
    [null, null, null],
    [0, 'pos', null],
    [2, 'pos', 'pos'],
    [1.99, 'pos', 'warn'],
    [1, 'pos', 'warn'],
    [0.99, 'pos', 'neg'],
    [-3, 'neg', 'neg'],
  ])('%j has sign class %j and profit factor class %j', (v, sign, pf) => {
    expect(signClass(v)).toBe(sign)
    expect(pfClass(v)).toBe(pf)
  })
})
