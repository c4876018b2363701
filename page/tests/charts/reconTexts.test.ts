import { describe, expect, it } from 'vitest'
import { failureText, qualityHint, reconFigures, sourceLabel, uncachedSymbols, UserText } from '../../src/charts/reconTexts'

const full = { points: [], bars: 10, max_eq_dd: 123.455, max_eq_dd_pct: 1.234, min_equity: 9000, quality_pct: 97.25, bars_covered: 12345, bars_expected: 1234567 }

describe('reconstruction texts', () => {
  it.each<['mt5' | 'duka', 'ticks' | 'm1', string]>([
    ['mt5', 'ticks', 'MetaTrader'],
    ['duka', 'ticks', 'Dukascopy · Ticks'],
    ['duka', 'm1', 'Dukascopy · M1'],
  ])('labels %s %s as %s', (source, kind, label) => {
    expect(sourceLabel(source, kind, 'Ticks')).toBe(label)
  })

  it('writes the figures with their decimals and the counts with the locale separators', () => {
    expect(reconFigures(full, 'en-US')).toEqual({ dd: '$123.46', pct: '1.23%', quality: '97.3%', covered: '12,345', expected: '1,234,567' })
  })

  it('shows a figure the core answered as null as a dash, not as zero', () => {
    const nulls = { ...full, max_eq_dd: null, max_eq_dd_pct: null, quality_pct: null, bars_covered: null, bars_expected: null }
    expect(reconFigures(nulls, 'en-US')).toEqual({ dd: '—', pct: '—', quality: '—', covered: '—', expected: '—' })
  })

  it('shows the drawdown of a reconstruction that valued no bar as a dash, its quality as measured', () => {
    const empty = { ...full, max_eq_dd: 0, max_eq_dd_pct: 0, quality_pct: 0, bars_covered: 0 }
    expect(reconFigures(empty, 'en-US')).toEqual({ dd: '—', pct: '—', quality: '0.0%', covered: '0', expected: '1,234,567' })
  })

  it('reads a page error as Error: and its message, a command failure as its own text', () => {
    expect(failureText(new Error('No installed MT5 terminal found'))).toBe('Error: No installed MT5 terminal found')
    expect(failureText('no ticks in cache for EURUSD')).toBe('no ticks in cache for EURUSD')
    expect(failureText(new UserText('Нет данных кэша Dukascopy за этот период: GBPUSD'))).toBe('Нет данных кэша Dukascopy за этот период: GBPUSD')
    expect(uncachedSymbols(new UserText('no ticks in cache for GBPUSD'))).toBeNull()
  })

  it.each<[unknown, string | null]>([
    ['no ticks in cache for GBPUSD', 'GBPUSD'],
    ['no M1 bars in cache for EURUSD, XAUUSD', 'EURUSD, XAUUSD'],
    ['no equity points produced', null],
    ['cancelled', null],
    [new Error('no ticks in cache for GBPUSD'), null],
  ])('finds in %s the symbols without cache: %s', (error, symbols) => {
    expect(uncachedSymbols(error)).toBe(symbols)
  })

  it('names hours for a reconstruction from ticks and M1 bars otherwise', () => {
    const figures = reconFigures(full, 'en-US')
    const t = (key: string, named?: Record<string, string>) => `${key}${named ? JSON.stringify(named) : ''}`
    expect(qualityHint(figures, true, t)).toBe('12,345 / 1,234,567 corr.hours')
    expect(qualityHint(figures, false, t)).toBe('chart.mqHint{"c":"12,345","e":"1,234,567"}')
  })
})
