import { describe, expect, it } from 'vitest'
import { formatMultiplier, formatPercent, formatPeriod, pfClass } from '../../src/kit/listFormat'

describe('list display rules', () => {
  it.each([
    [undefined, '…'],
    [NaN, '…'],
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
    [null, ''],
    [Infinity, ''],
    [0, ''],
    [2, 'pos'],
    [1.99, 'warn'],
    [1, 'warn'],
    [0.99, 'neg'],
    [-3, 'neg'],
  ])('%j has the profit factor class %j', (v, pf) => {
    expect(pfClass(v)).toBe(pf)
  })

  it.each([
    [2, '2'],
    [1, '1'],
    [0.5, '0.5'],
    [0.333333, '0.3333'],
    [1.00004, '1'],
    [2.66666, '2.6667'],
    [0.0001, '0.0001'],
    [1e-7, '0'],
    [NaN, '—'],
  ])('a multiplier of %j reads %j', (v, text) => {
    expect(formatMultiplier(v)).toBe(text)
  })
})
