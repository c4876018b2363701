import { describe, expect, it } from 'vitest'
import { clearBounds, clearDialogDates, lastCachedEnd } from '../../src/history/clearRange'
import { csvDigits, csvFileName, csvRange, dstOrUs, gmtOffsetNumber } from '../../src/history/csvExport'
import type { DukaCoverage } from '../../src/instruments/dukaRecords'
import { gmtLabel, gmtOffsets } from '../../src/kit/gmtOffsets'
import { catalogInstruments } from '../../src/instruments/instrumentCatalog'

const coverage = (first: number | null, last: number | null, withData = 1): DukaCoverage => ({
  hours_cached: 2,
  hours_with_data: withData,
  bytes_on_disk: 100,
  first_unix: first,
  last_unix: last,
})
const MAR4 = 1_709_510_400
const MAR5 = MAR4 + 86400
const instrument = (duka: string) => catalogInstruments.find((i) => i.duka === duka)!

describe('CSV export arguments', () => {
  it.each([
    ['2', 5, 2],
    ['8', 3, 8],
    ['', 5, 5],
    ['0', 3, 3],
    ['x', 4, 4],
    ['-2', 5, 5],
    ['2.9', 5, 2],
    ['40', 5, 40],
  ])('stored digits %j with instrument digits %i export %i', (stored, own, digits) => {
    expect(csvDigits(stored, own)).toBe(digits)
  })

  it.each([
    ['2024-03-04', '2024-03-05', { fromUnix: MAR4, toUnix: MAR5 + 86399 }],
    ['', '2024-03-05', { fromUnix: MAR4 + 36000, toUnix: MAR5 + 86399 }],
    ['2024-03-04', '', { fromUnix: MAR4, toUnix: MAR5 + 50400 + 3600 }],
    ['2024-03-05', '2024-03-05', { fromUnix: MAR5, toUnix: MAR5 + 86399 }],
  ])('dates %j to %j export %j', (from, to, range) => {
    expect(csvRange(from, to, coverage(MAR4 + 36000, MAR5 + 50400))).toEqual(range)
  })

  it('refuses a start after the end', () => {
    expect(csvRange('2024-03-06', '2024-03-05', coverage(MAR4, MAR5))).toBeNull()
    expect(csvRange('2024-03-07', '', coverage(MAR4, MAR5))).toBeNull()
  })

  it('suggests the MetaTrader name and the kind as the file name', () => {
    expect(csvFileName(instrument('EURUSD'), 'm1')).toBe('EURUSD_M1.csv')
    expect(csvFileName(instrument('USA30.IDX/USD'), 'ticks')).toBe('DJ30_ticks.csv')
  })

  it('sends the offset as a number and an empty rule as US', () => {
    expect([gmtOffsetNumber('-3'), gmtOffsetNumber('14'), gmtOffsetNumber('x')]).toEqual([-3, 14, 0])
    expect([dstOrUs(''), dstOrUs('eu')]).toEqual(['us', 'eu'])
  })

  it('offers the 27 whole offsets with their signs', () => {
    expect(gmtOffsets).toHaveLength(27)
    expect([gmtLabel(-12), gmtLabel(0), gmtLabel(2), gmtLabel(14)]).toEqual(['GMT-12', 'GMT+0', 'GMT+2', 'GMT+14'])
  })
})

describe('delete bounds', () => {
  it('starts from the earlier first and the later last day of both kinds', () => {
    expect(clearDialogDates(coverage(MAR5, MAR5 + 86400), coverage(MAR4, MAR5))).toEqual({
      from: '2024-03-04',
      to: '2024-03-06',
    })
    expect(clearDialogDates(undefined, coverage(null, null))).toEqual({ from: '', to: '' })
    expect(clearDialogDates(coverage(0, 0), undefined)).toEqual({ from: '1970-01-01', to: '' })
  })

  it.each([
    ['all', '', '', { fromUnix: null, toUnix: null }],
    ['all', '2024-03-05', '2024-03-04', { fromUnix: null, toUnix: null }],
    ['range', '2024-03-04', '2024-03-05', { fromUnix: MAR4, toUnix: MAR5 + 86399 }],
    ['range', '2024-03-04', '2024-03-04', { fromUnix: MAR4, toUnix: MAR4 + 86399 }],
    ['range', '', '', { fromUnix: null, toUnix: null }],
    ['range', '', '2024-03-04', { fromUnix: null, toUnix: MAR4 + 86399 }],
    ['range', '2024-03-05', '2024-03-04', null],
    ['range', '2024-02-30', '2024-03-04', null],
    ['range', '', '2024-13-01', null],
  ] as const)('%s from %j to %j deletes %j', (scope, from, to, bounds) => {
    expect(clearBounds(scope, from, to, MAR5 + 7200)).toEqual(bounds)
  })

  it.each([
    ['a from date alone ends at the last cached hour', '2024-03-04', MAR5 + 7200, { fromUnix: MAR4, toUnix: MAR5 + 7200 }],
    ['a from date on the last cached day', '2024-03-05', MAR5 + 7200, { fromUnix: MAR5, toUnix: MAR5 + 7200 }],
    ['a from date after the cached hours', '2024-03-06', MAR5 + 7200, null],
    ['nothing cached to end at', '2024-03-04', null, null],
  ] as const)('%s', (_name, from, cachedEnd, bounds) => {
    expect(clearBounds('range', from, '', cachedEnd)).toEqual(bounds)
  })

  it('ends at an hour after the later last time of the two kinds', () => {
    expect(lastCachedEnd(coverage(MAR4, MAR5), coverage(MAR4, MAR5 + 86400))).toBe(MAR5 + 86400 + 3600)
    expect(lastCachedEnd(undefined, coverage(null, null))).toBeNull()
    expect(lastCachedEnd(coverage(MAR4, MAR5), undefined)).toBe(MAR5 + 3600)
  })
})
