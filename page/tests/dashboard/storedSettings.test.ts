import { describe, expect, it } from 'vitest'
import { availableValues, cutToAvailable } from '../../src/dashboard/availableValues'
import { defaultAnalysisSettings, normalizeSettings } from '../../src/stats/analysisSettings'
import { trade, utc } from '../fixtures/tradeFactory'

const defaults = defaultAnalysisSettings()

describe('stored analysis settings read back', () => {
  it.each<[string, unknown]>([
    ['null', null],
    ['a list', []],
    ['a number', 3],
    ['a text', '{}'],
    ['an empty record', {}],
    ['unknown keys only', { theme: 'dark', lots: 2 }],
    [
      'every field of the wrong type',
      {
        customBalance: '5000',
        symbols: 'EURUSD',
        dateFrom: 20240101,
        dateTo: true,
        days: '1,2',
        timeRanges: { from: 1, to: 2 },
        lotNormalize: 'true',
        defaultLot: [0.1],
        comments: [1, 2],
        commentSearch: 7,
      },
    ],
    [
      'every field out of range',
      {
        customBalance: null,
        symbols: ['EURUSD', null],
        dateFrom: '2024-1-1',
        dateTo: '31.12.2024',
        days: [0, 8],
        timeRanges: [{ from: 1, to: 24 }],
        lotNormalize: 1,
        defaultLot: null,
        comments: [{}],
        commentSearch: null,
      },
    ],
    ['days that are not whole', { days: [1.5] }],
    ['ranges that are not records', { timeRanges: [[1, 2]] }],
  ])('gives the defaults for %s', (_, parsed) => {
    expect(JSON.stringify(normalizeSettings(parsed))).toBe(JSON.stringify(defaults))
  })

  it('keeps good fields in the defaults order, drops the rest and unknown keys', () => {
    const parsed = {
      commentSearch: 'grid',
      extra: 1,
      timeRanges: [{ to: 12, from: 8, note: 'x' }],
      days: [5, 1],
      customBalance: 2500,
      symbols: ['XAUUSD'],
      lotNormalize: true,
      defaultLot: 'x',
    }
    expect(JSON.stringify(normalizeSettings(parsed))).toBe(
      JSON.stringify({
        customBalance: 2500,
        symbols: ['XAUUSD'],
        dateFrom: null,
        dateTo: null,
        days: [5, 1],
        timeRanges: [{ from: 8, to: 12 }],
        lotNormalize: true,
        defaultLot: null,
        comments: null,
        commentSearch: 'grid',
      }),
    )
  })
})

describe('settings cut to the trades', () => {
  const trades = [
    trade({ ticket: 1, symbol: 'GBPUSD', openTimeMs: utc('2024-03-08 10:00'), commentOpen: 'beta' }),
    trade({ ticket: 2, symbol: 'EURUSD', openTimeMs: utc('2024-03-04 10:00'), commentOpen: 'alpha' }),
    trade({ ticket: 3, symbol: 'EURUSD', openTimeMs: utc('2024-03-11 23:59'), commentOpen: '' }),
  ]

  it('offers the sorted symbols, non-empty comments and weekdays of the trades', () => {
    expect(availableValues(trades)).toEqual({ symbols: ['EURUSD', 'GBPUSD'], comments: ['alpha', 'beta'], days: [1, 5] })
  })

  it('keeps the values the trades have, and no filter when none is left', () => {
    const stale = { ...defaults, symbols: ['XAUUSD'], days: [5, 7], comments: [], commentSearch: 'x' }
    const cut = cutToAvailable(stale, availableValues(trades))
    expect(JSON.stringify(cut)).toBe(JSON.stringify({ ...defaults, days: [5], commentSearch: 'x' }))
  })
})
