import { describe, expect, it } from 'vitest'
import { parseStoredRecon, reconSummaryOf, type EquityResult } from '../../src/charts/storedRecon'

const good = {
  points: [
    [1704189600000, 10000, 9990.5],
    [1704193200000, 10012.25, null],
  ],
  bars: 120,
  max_eq_dd: 55.1,
  max_eq_dd_pct: 0.55,
  min_equity: 9944.9,
  quality_pct: 98.5,
  bars_covered: 118,
  bars_expected: 120,
}

describe('a stored reconstruction', () => {
  it('is read when it has the shape of a reconstruction', () => {
    const r = parseStoredRecon(JSON.stringify(good))
    expect(r).toEqual(good)
    expect(reconSummaryOf(r!)).toEqual({ dd: 55.1, pct: 0.55, quality: 98.5 })
    expect(parseStoredRecon(JSON.stringify({ ...good, points: [], max_eq_dd: null }))).not.toBeNull()
  })

  it.each<[string, Partial<EquityResult>]>([
    ['no bar valued', { quality_pct: 0, bars_covered: 0 }],
    ['a quality of 0', { quality_pct: 0 }],
    ['no bar covered of those expected', { bars_covered: 0, bars_expected: 120 }],
  ])('reads the drawdown of a reconstruction with %s as unknown, not zero', (_name, fields) => {
    const r: EquityResult = { ...(good as EquityResult), ...fields, max_eq_dd: 0, max_eq_dd_pct: 0 }
    expect(reconSummaryOf(r)).toEqual({ dd: null, pct: null, quality: r.quality_pct })
  })

  it('keeps its unconfirmed slots in its summary, and reads one stored before they were counted', () => {
    expect(reconSummaryOf(parseStoredRecon(JSON.stringify({ ...good, bars_unconfirmed: 24 }))!)).toEqual({ dd: 55.1, pct: 0.55, quality: 98.5, unconfirmed: 24 })
    expect(reconSummaryOf(parseStoredRecon(JSON.stringify({ ...good, bars_unconfirmed: 0 }))!)).toEqual({ dd: 55.1, pct: 0.55, quality: 98.5 })
    expect(parseStoredRecon(JSON.stringify({ ...good, bars_unconfirmed: '24' }))).toBeNull()
  })

  it('keeps in its summary that a stored reconstruction was made from ticks', () => {
    const r = parseStoredRecon(JSON.stringify({ ...good, kind: 'ticks' }))
    expect(reconSummaryOf(r!)).toEqual({ dd: 55.1, pct: 0.55, quality: 98.5, kind: 'ticks' })
  })

  it('keeps the drawdown of a reconstruction that expected no bar', () => {
    const r: EquityResult = { ...(good as EquityResult), max_eq_dd: 12.5, max_eq_dd_pct: 0.13, quality_pct: 100, bars_covered: 0, bars_expected: 0 }
    expect(reconSummaryOf(r)).toEqual({ dd: 12.5, pct: 0.13, quality: 100 })
  })

  it.each<[string, string | null]>([
    ['no text', null],
    ['a kind that is no kind of history', JSON.stringify({ ...good, kind: 'D1' })],
    ['an empty text', ''],
    ['not JSON', '{"points": ['],
    ['null', 'null'],
    ['a list', '[]'],
    ['a number', '42'],
    ['no points', JSON.stringify({ ...good, points: undefined })],
    ['points that are no list', JSON.stringify({ ...good, points: {} })],
    ['a point of two values', JSON.stringify({ ...good, points: [[1, 2]] })],
    ['a point with a text', JSON.stringify({ ...good, points: [[1, '2', 3]] })],
    ['a point without a time', JSON.stringify({ ...good, points: [[null, 2, 3]] })],
    ['a figure that is text', JSON.stringify({ ...good, max_eq_dd: '55.1' })],
    ['a missing figure', JSON.stringify({ ...good, quality_pct: undefined })],
  ])('counts as absent for %s', (_, text) => {
    expect(parseStoredRecon(text)).toBeNull()
  })
})
