import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { analysisChart, type ChartInput } from '../../src/analysis/analysisCharts'
import {
  bucketsOf,
  countWinsLosses,
  durationBucket,
  periodRow,
  periodRows,
  sumByBucket,
  sumWinsLosses,
  utcWeekday,
} from '../../src/analysis/tradeBuckets'
import { inDirection } from '../../src/analysis/tradeRows'
import { utcHour } from '../../src/stats/calendar'
import { paletteFallbacks } from '../../src/charts/chartPalette'
import { H, trade } from './tradeFixture'

const days = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']
const none = new Map<number, number>()

describe('buckets', () => {
  it.each([
    [0.5, 0],
    [1, 1],
    [3.99, 1],
    [4, 2],
    [11.9, 2],
    [12, 3],
    [24, 4],
    [71.9, 4],
    [72, 5],
    [200, 5],
  ])('a trade held %s h falls in duration bucket %s', (hours, bucket) => {
    expect(durationBucket({ openTimeMs: 0, closeTimeMs: hours * H })).toBe(bucket)
  })

  // 2023-01-01 is a Sunday.
  const overMidnight = trade('buy', Date.UTC(2023, 0, 1, 23, 30), Date.UTC(2023, 0, 2, 0, 30), 10)
  it.each([
    ['open', 23, 6],
    ['close', 0, 0],
  ] as const)('by %s time the Sunday-night trade is in hour %s, weekday %s', (basis, hour, weekday) => {
    expect(bucketsOf('hour', [overMidnight], basis, days).index(overMidnight)).toBe(hour)
    expect(bucketsOf('weekday', [overMidnight], basis, days).index(overMidnight)).toBe(weekday)
    expect(bucketsOf('duration', [overMidnight], basis, days).index(overMidnight)).toBe(1)
  })

  it('pools months over years and lists years ascending', () => {
    const list = [
      trade('buy', Date.UTC(2024, 0, 5), Date.UTC(2024, 0, 5, 1), 10.004),
      trade('buy', Date.UTC(2023, 0, 9), Date.UTC(2023, 0, 9, 1), 5.003),
      trade('sell', Date.UTC(2023, 11, 31, 20), Date.UTC(2024, 1, 1), -3),
    ]
    const months = sumByBucket(list, bucketsOf('month', list, 'open', days), none)
    expect(months[0]).toBe(15.01)
    expect(months[11]).toBe(-3)
    const byClose = sumByBucket(list, bucketsOf('month', list, 'close', days), none)
    expect(byClose[1]).toBe(-3)
    const years = bucketsOf('year', list, 'open', days)
    expect(years.labels).toEqual(['2023', '2024'])
    expect(sumByBucket(list, years, none)).toEqual([2.0, 10.0])
    expect(bucketsOf('year', list, 'close', days).labels).toEqual(['2023', '2024'])
    expect(bucketsOf('year', [], 'open', days).labels).toEqual([])
  })

  it('counts a zero trade as a win and sums losses as magnitudes', () => {
    const list = [
      trade('buy', Date.UTC(2023, 0, 2, 9), Date.UTC(2023, 0, 2, 10), 0),
      trade('buy', Date.UTC(2023, 0, 2, 9), Date.UTC(2023, 0, 2, 10), 12.345),
      trade('sell', Date.UTC(2023, 0, 2, 9), Date.UTC(2023, 0, 2, 10), -4.5),
    ]
    const hours = bucketsOf('hour', list, 'open', days)
    expect(countWinsLosses(list, hours, none).wins[9]).toBe(2)
    expect(countWinsLosses(list, hours, none).losses[9]).toBe(1)
    const sums = sumWinsLosses(list, hours, none)
    expect(sums.wins[9]).toBe(12.35)
    expect(sums.losses[9]).toBe(4.5)
  })
})

describe('periodRows', () => {
  it('gives the whole set, then each year newest first', () => {
    const list = [
      trade('buy', Date.UTC(2023, 2, 1), Date.UTC(2023, 2, 1, 2), 100),
      trade('sell', Date.UTC(2023, 5, 1), Date.UTC(2023, 5, 1, 2), -50),
      trade('buy', Date.UTC(2024, 2, 1), Date.UTC(2024, 2, 1, 2), 0),
      trade('buy', Date.UTC(2024, 3, 1), Date.UTC(2024, 3, 1, 2), 30),
    ]
    expect(periodRows(list, none, 'open', 'All')).toEqual([
      { label: 'All', net: 80, pf: 2.6, trades: 4, winPct: 75 },
      { label: '2024', net: 30, pf: 999, trades: 2, winPct: 100 },
      { label: '2023', net: 50, pf: 2, trades: 2, winPct: 50 },
    ])
  })

  it('gives one empty row for no trades', () => {
    expect(periodRows([], none, 'open', 'All')).toEqual([{ label: 'All', net: 0, pf: 0, trades: 0, winPct: 0 }])
  })

  it('reads the rescaled P/L of the map', () => {
    const t = trade('buy', Date.UTC(2023, 2, 1), Date.UTC(2023, 2, 1, 2), 100)
    expect(periodRows([t], new Map([[t.ticket, -7]]), 'open', 'All')[0]!.net).toBe(-7)
  })

  it('gives each year the row of exactly the trades of that year, in their order, on either basis', () => {
    const trades = fc.array(
      fc.record({
        open: fc.integer({ min: Date.UTC(2019, 0, 1), max: Date.UTC(2025, 0, 1) }),
        hours: fc.integer({ min: 0, max: 24 * 400 }),
        cents: fc.integer({ min: -9_999, max: 9_999 }),
        sell: fc.boolean(),
      }).map((r) => trade(r.sell ? 'sell' : 'buy', r.open, r.open + r.hours * H, r.cents / 100)),
      { maxLength: 40 },
    )
    fc.assert(
      fc.property(trades, fc.constantFrom<'open' | 'close'>('open', 'close'), (list, basis) => {
        const yearOf = (t: (typeof list)[number]) => new Date(basis === 'open' ? t.openTimeMs : t.closeTimeMs).getUTCFullYear()
        const years = [...new Set(list.map(yearOf))].sort((a, b) => b - a)
        const expected = [periodRow('All', list, none), ...years.map((y) => periodRow(String(y), list.filter((t) => yearOf(t) === y), none))]
        expect(periodRows(list, none, basis, 'All')).toEqual(expected)
      }),
      { seed: 5503, numRuns: 200 },
    )
  })
})

describe('analysisChart', () => {
  const list = [
    trade('buy', Date.UTC(2023, 0, 2, 9), Date.UTC(2023, 0, 2, 10), 20),
    trade('sell', Date.UTC(2023, 0, 2, 9), Date.UTC(2023, 0, 2, 10), -5),
    trade('sell', Date.UTC(2023, 0, 3, 9), Date.UTC(2023, 0, 3, 10), 1),
  ]
  const input = (direction: 'both' | 'long' | 'short'): ChartInput => ({
    working: inDirection(list, direction),
    all: list,
    plMap: none,
    basis: 'open',
    dayNames: days,
    winsWord: 'Wins',
    lossesWord: 'Losses',
  })
  const p = paletteFallbacks

  it('keeps both directions in the long/short charts under a direction filter', () => {
    const pl = analysisChart('longShortPl', input('long'), p)
    expect(pl).toEqual({
      bars: { labels: ['Long', 'Short'], series: [{ name: '', values: [20, -4], colors: [p.pos, p.neg] }], maxWidth: 26 },
    })
    const count = analysisChart('longShortTrades', input('long'), p)
    expect('bars' in count && count.bars.series[0]!.values).toEqual([1, 2])
  })

  it('colours P/L bars by sign and groups wins and losses', () => {
    const hour = analysisChart('plByHour', input('both'), p)
    expect('bars' in hour && hour.bars.series[0]!.values[9]).toBe(16)
    const wl = analysisChart('wlProfitByWeekday', input('both'), p)
    if (!('bars' in wl)) throw new Error('bars expected')
    expect(wl.bars.labels).toEqual(days)
    expect(wl.bars.series.map((s) => [s.name, s.values[0], s.values[1]])).toEqual([
      ['Wins', 20, 1],
      ['Losses', 5, 0],
    ])
    expect(wl.bars.maxWidth).toBe(16)
  })

  it('counts the ring over the working set', () => {
    expect(analysisChart('profitLoss', input('short'), p)).toEqual({ ring: { wins: 1, losses: 1 } })
    expect(analysisChart('profitLoss', { ...input('both'), working: [] }, p)).toEqual({ ring: { wins: 0, losses: 0 } })
  })
})

describe('utc clock fields', () => {
  it.each([
    [Date.UTC(2024, 0, 1, 0, 0), 0, 0],
    [Date.UTC(2024, 0, 7, 23, 59), 23, 6],
    [Date.UTC(1969, 11, 31, 22, 30), 22, 2],
    [Date.UTC(2026, 11, 16, 3, 0), 3, 2],
  ])('%s is hour %s, weekday %s', (ms, hour, weekday) => {
    expect(utcHour(ms)).toBe(hour)
    expect(utcWeekday(ms)).toBe(weekday)
    expect(utcHour(ms)).toBe(new Date(ms).getUTCHours())
    expect(utcWeekday(ms)).toBe((new Date(ms).getUTCDay() + 6) % 7)
  })
})
