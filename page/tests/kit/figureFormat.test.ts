import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  formatAmount,
  formatDuration,
  formatFixed,
  formatGrouped,
  formatMoney,
  formatLocalMinute,
  formatUtcMinute,
  shortestDecimalText,
  signClass,
} from '../../src/kit/figureFormat'

const missing = [null, undefined, NaN, Infinity, -Infinity, '', '  ', 'abc', '0x10', {}, []]

describe('the formatting kit', () => {
  it.each(missing)('shows %j as a dash in every formatter', (v) => {
    for (const format of [formatFixed, formatGrouped, formatMoney, formatAmount, formatUtcMinute, formatLocalMinute, formatDuration, shortestDecimalText]) {
      expect(format(v)).toBe('—')
    }
    expect(signClass(v)).toBe('')
  })

  it.each([
    [12.5, 2, '12.50'],
    [1.4, undefined, '1.40'],
    [999.99, 2, '999.99'],
    [-0.5, 2, '-0.50'],
    [-0.004, 2, '0.00'],
    [-12.5, 0, '-12'],
    [2.5, 0, '3'],
    [1234567.891, 2, '1234567.89'],
    ['42.125', 1, '42.1'],
    [' 7 ', 0, '7'],
    ['-1e3', 0, '-1000'],
    [1.00005, 4, '1.0001'],
  ])('formatFixed(%j, %j) is %j', (v, d, text) => {
    expect(formatFixed(v, d)).toBe(text)
  })

  it.each([
    [1234.5, 2, '1,234.50'],
    [-1234567.891, 2, '-1,234,567.89'],
    [0.005, 2, '0.01'],
    [-0.004, 2, '0.00'],
    [999.996, undefined, '1,000.00'],
    [12, 0, '12'],
  ])('formatGrouped(%j, %j) is %j', (v, d, text) => {
    expect(formatGrouped(v, d)).toBe(text)
  })

  it.each([
    [1234.5, 1, '+$1,234.5'],
    [-40, 0, '-$40'],
    [0, 0, '$0'],
    [0.004, 2, '$0.00'],
    [1234567.891, 2, '+$1,234,567.89'],
    [-0.5, 0, '$0'],
    [99.5, undefined, '+$100'],
  ])('formatMoney(%j, %j) is %j', (v, d, text) => {
    expect(formatMoney(v, d)).toBe(text)
  })

  it.each([
    [0, 2, '$0.00'],
    [1234.5, 2, '$1,234.50'],
    [-1234.5, 2, '-$1,234.50'],
    [-1234.5, 1, '-$1,234.5'],
    [1234567.891, 2, '$1,234,567.89'],
    [42.8, 1, '$42.8'],
    [1234.6, 0, '$1,235'],
  ])('formatAmount(%j, %j) is %j', (v, d, text) => {
    expect(formatAmount(v, d)).toBe(text)
  })

  it.each([
    [0, 'pos'],
    [2, 'pos'],
    [-3, 'neg'],
    ['-0.01', 'neg'],
  ])('signClass(%j) is %j', (v, cls) => {
    expect(signClass(v)).toBe(cls)
  })

  it.each([
    [Date.UTC(2024, 2, 5, 7, 9, 59), '2024-03-05 07:09'],
    [Date.UTC(1999, 11, 31, 23, 0), '1999-12-31 23:00'],
    [8.64e15 + 1, '—'],
  ])('formatUtcMinute(%j) is %j', (ms, text) => {
    expect(formatUtcMinute(ms)).toBe(text)
  })

  it.each([
    [new Date(2024, 2, 5, 7, 9, 59).getTime(), '2024-03-05 07:09'],
    [new Date(1999, 11, 31, 23, 0).getTime(), '1999-12-31 23:00'],
    [8.64e15 + 1, '—'],
  ])('formatLocalMinute(%j) is %j on the local clock', (ms, text) => {
    expect(formatLocalMinute(ms)).toBe(text)
  })

  it.each([
    [90_000, '2m'],
    [29_000, '0m'],
    [45 * 60_000, '45m'],
    [61 * 60_000, '1h 1m'],
    [(25 * 60 + 10) * 60_000, '1d 1h'],
    [(23 * 60 + 59) * 60_000 + 40_000, '1d 0h'],
  ])('formatDuration(%j) is %j', (ms, text) => {
    expect(formatDuration(ms)).toBe(text)
  })

  it.each([
    [1.08543, '1.08543'],
    [1.1, '1.1'],
    [150, '150'],
    [1.2e-7, '0.00000012'],
    [-3e-7, '-0.0000003'],
    [1.5e21, '1500000000000000000000'],
    [1.234e-5, '0.00001234'],
  ])('shortestDecimalText(%j) is %j', (v, text) => {
    expect(shortestDecimalText(v)).toBe(text)
  })
})

describe('the kit’s grouped figures', () => {
  afterEach(() => {
    vi.restoreAllMocks()
  })

  // A formatter built per call costs a list of thousands of cells most of its time.
  it('reuse one formatter per number of decimals', () => {
    const perCall = vi.spyOn(Number.prototype, 'toLocaleString')
    const texts = []
    for (let i = 0; i < 500; i++) texts.push(formatAmount(i * 1001.5, 2), formatMoney(-i * 7, 0), formatGrouped(i, 3))
    expect(perCall).not.toHaveBeenCalled()
    expect(texts.slice(-3)).toEqual(['$499,748.50', '-$3,493', '499.000'])
  })
})
