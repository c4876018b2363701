import { createHash } from 'node:crypto'
import { describe, expect, it } from 'vitest'
import { formatCloudTime, numberText, parseCloudTime, readCloudTime, toCloudNumber } from '../../src/cloud/cloudValues'
import { sha256Hex } from '../../src/cloud/sha256'

describe('sha256Hex', () => {
  it.each([
    '',
    'abc',
    'mt5|Grid|EURUSD|2024-01-01|2024-06-30|152|1234.5',
    'Ünïcødé · — 日本',
    'x'.repeat(55),
    'x'.repeat(56),
    'x'.repeat(64),
    'y'.repeat(1000),
  ])('digests %j as the reference does', (text) => {
    expect(sha256Hex(text)).toBe(createHash('sha256').update(text, 'utf8').digest('hex'))
  })

  it('gives the known digest of "abc"', () => {
    expect(sha256Hex('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
  })
})

describe('toCloudNumber', () => {
  it.each<[unknown, number | null]>([
    [12.5, 12.5],
    [-3, -3],
    [0, 0],
    ['42', 42],
    ['-1.5', -1.5],
    [' 7.25 ', 7.25],
    ['.5', 0.5],
    ['1e3', 1000],
    ['', null],
    ['   ', null],
    ['abc', null],
    ['0x10', null],
    ['Infinity', null],
    ['1,5', null],
    [true, null],
    [false, null],
    [null, null],
    [undefined, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    [[1], null],
    [{}, null],
  ])('%j gives %j', (value, expected) => {
    expect(toCloudNumber(value)).toBe(expected)
  })
})

describe('numberText', () => {
  it.each<[number, string]>([
    [152, '152'],
    [-40, '-40'],
    [-0, '0'],
    [1234.5, '1234.5'],
    [0.1, '0.1'],
    [-87.25, '-87.25'],
    [0.000001, '0.000001'],
    [1e-7, '1e-7'],
    [1e21, '1e+21'],
    [123456789012345680000, '123456789012345680000'],
  ])('%d is written %s', (value, text) => {
    expect(numberText(value)).toBe(text)
  })
})

describe('cloud times', () => {
  it('drops the milliseconds when writing', () => {
    expect(formatCloudTime(Date.UTC(2024, 0, 1) + 123)).toBe('2024-01-01 00:00:00')
    expect(formatCloudTime(Date.UTC(2023, 11, 31, 23, 59, 59, 999))).toBe('2023-12-31 23:59:59')
    expect(formatCloudTime(Date.UTC(2024, 1, 29, 7, 5, 3))).toBe('2024-02-29 07:05:03')
  })

  it.each<[string, number | null]>([
    ['2024-01-01 00:00:00', Date.UTC(2024, 0, 1)],
    ['2024-01-01T00:00:00.000Z', Date.UTC(2024, 0, 1)],
    ['2024-02-29 23:59:59 extra', Date.UTC(2024, 1, 29, 23, 59, 59)],
    ['1970-01-01 00:00:00', 0],
    ['01.01.2024 00:00', null],
    ['2024-1-01 00:00:00', null],
    ['2024-13-01 00:00:00', null],
    ['2024-00-10 00:00:00', null],
    ['2023-02-29 00:00:00', null],
    ['2024-04-31 00:00:00', null],
    ['2024-04-00 00:00:00', null],
    ['2024-04-10 24:00:00', null],
    ['2024-04-10 10:60:00', null],
    ['2024-04-10 10:00:60', null],
    ['', null],
  ])('%s reads as %s', (text, expected) => {
    expect(readCloudTime(text)).toBe(expected)
    expect(parseCloudTime(text)).toBe(expected ?? 0)
  })

  it('reads a time that is no text as nothing', () => {
    expect(readCloudTime(1704067200000)).toBeNull()
    expect(parseCloudTime(null)).toBe(0)
  })
})
