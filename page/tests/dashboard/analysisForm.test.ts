import { describe, expect, it } from 'vitest'
import { collectSettings, fieldNumber, fillForm, resetForm, type AnalysisForm } from '../../src/dashboard/analysisForm'
import type { AvailableValues } from '../../src/dashboard/availableValues'
import { defaultAnalysisSettings, isDefaultSettings } from '../../src/stats/analysisSettings'
import type { AnalysisSettings } from '../../src/stats/records'

const offer: AvailableValues = { symbols: ['EURUSD', 'GBPUSD', 'XAUUSD'], comments: ['alpha', 'beta'], days: [1, 3, 5] }

const edited: AnalysisSettings = {
  customBalance: 5000,
  symbols: ['XAUUSD', 'EURUSD'],
  dateFrom: '2024-01-01',
  dateTo: '2024-06-30',
  days: [1, 5],
  timeRanges: [
    { from: 8, to: 12 },
    { from: 20, to: 3 },
  ],
  lotNormalize: true,
  defaultLot: 0.1,
  comments: ['beta'],
  commentSearch: 'grid',
}

describe('the analysis settings form', () => {
  it('fills the form from the defaults with everything checked', () => {
    expect(fillForm(defaultAnalysisSettings(), offer)).toEqual({
      balance: '',
      dateFrom: '',
      dateTo: '',
      days: [1, 3, 5],
      ranges: [],
      lotNormalize: false,
      fixedLot: '',
      symbols: ['EURUSD', 'GBPUSD', 'XAUUSD'],
      comments: ['alpha', 'beta'],
      commentSearch: '',
    })
  })

  it('turns settings into a form and back unchanged, field order included', () => {
    const form = fillForm(edited, offer)
    expect(form).toMatchObject({ balance: '5000', fixedLot: '0.1', days: [1, 5], symbols: ['XAUUSD', 'EURUSD'] })
    const back = collectSettings(form, offer)
    expect(JSON.stringify(back)).toBe(JSON.stringify(edited))
    form.ranges[0].from = 9
    expect(edited.timeRanges![0].from).toBe(8)
  })

  it('applies the untouched defaults as exactly the defaults, so they still count as defaults', () => {
    const back = collectSettings(fillForm(defaultAnalysisSettings(), offer), offer)
    expect(JSON.stringify(back)).toBe(JSON.stringify(defaultAnalysisSettings()))
    expect(isDefaultSettings(back)).toBe(true)
    expect(isDefaultSettings(collectSettings(resetForm(offer), offer))).toBe(true)
  })

  it.each<[string, Partial<AnalysisForm>, Partial<AnalysisSettings>]>([
    ['nothing checked means no filter', { days: [], symbols: [], comments: [] }, { days: null, symbols: null, comments: null }],
    ['all checked means no filter', { days: [5, 3, 1], symbols: ['GBPUSD', 'XAUUSD', 'EURUSD'] }, { days: null, symbols: null }],
    ['checked days sorted, symbols in checking order', { days: [5, 1], symbols: ['XAUUSD', 'EURUSD'] }, { days: [1, 5], symbols: ['XAUUSD', 'EURUSD'] }],
    ['a blank comment text is none', { commentSearch: '   ' }, { commentSearch: null }],
    ['the comment text trimmed', { commentSearch: '  grid ' }, { commentSearch: 'grid' }],
    ['numbers from a number field', { balance: 2500, fixedLot: 0.05 }, { customBalance: 2500, defaultLot: 0.05 }],
    ['numbers from text', { balance: ' 2500 ', fixedLot: '0' }, { customBalance: 2500, defaultLot: 0 }],
    ['a text of no finite number is no value', { balance: '1e999', fixedLot: 'abc' }, { customBalance: null, defaultLot: null }],
    ['an infinite number field is no value', { balance: Infinity, fixedLot: NaN }, { customBalance: null, defaultLot: null }],
    ['a range whose start lies after its end kept', { ranges: [{ from: 20, to: 3 }] }, { timeRanges: [{ from: 20, to: 3 }] }],
  ])('%s', (_, change, expected) => {
    const form = { ...fillForm(defaultAnalysisSettings(), offer), ...change }
    expect(collectSettings(form, offer)).toMatchObject(expected)
  })

  it('checks only stored values the trades still have, and everything when none is left', () => {
    const stale = { ...defaultAnalysisSettings(), symbols: ['USDJPY'], comments: ['gone', 'beta'], days: [7] }
    const form = fillForm(stale, offer)
    expect([form.symbols, form.comments, form.days]).toEqual([offer.symbols, ['beta'], offer.days])
    expect(collectSettings(form, offer)).toMatchObject({ symbols: null, comments: ['beta'], days: null })
  })

  it('always saves no symbol filter for a single symbol, which shows no chips', () => {
    const single = { ...offer, symbols: ['EURUSD'] }
    expect(collectSettings(fillForm({ ...defaultAnalysisSettings(), symbols: ['EURUSD'] }, single), single).symbols).toBeNull()
  })

  it.each([
    ['', null],
    ['  ', null],
    ['12.5', 12.5],
    ['-3', -3],
    ['Infinity', null],
    [7, 7],
  ])('reads the field %j as %j', (v, n) => {
    expect(fieldNumber(v)).toBe(n)
  })
})
