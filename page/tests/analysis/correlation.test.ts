import { describe, expect, it } from 'vitest'
import {
  availableDimensions,
  correctDimension,
  correlationBucketKey,
  correlationCellStyle,
  correlationMatrix,
  correlationSeriesKey,
  correlationSummary,
  MAX_SERIES,
  shortLabel,
  type CorrMetric,
} from '../../src/analysis/correlation'
import { scaledTrade } from '../../src/analysis/portfolioMembers'
import { H, trade } from './tradeFixture'

const day = (d: number, hour = 12) => Date.UTC(2024, 0, d, hour)
const on = (symbol: string, d: number, profit: number) => trade('buy', day(d) - H, day(d), profit, { symbol })
const none = new Map<number, number>()

// A: +10, -5, +20 on days 1..3; B: +20, -10, +40 (the same shape); C: one +1 trade every day (constant).
const trades = [
  on('A', 1, 10),
  on('A', 2, -5),
  on('A', 3, 20),
  on('B', 1, 20),
  on('B', 2, -10),
  on('B', 3, 40),
  on('C', 1, 1),
  on('C', 2, 1),
  on('C', 3, 1),
]

const matrixOf = (metric: CorrMetric, list = trades) =>
  correlationMatrix(list, none, { dimension: 'symbol', metric, period: 'day', basis: 'close' })

describe('correlationMatrix', () => {
  it.each([
    ['pl', 1, null],
    ['sign', 1, null],
    ['count', null, null],
    ['jaccard', 1, 1],
  ] as const)('metric %s: A–B %s, A–C %s', (metric, ab, ac) => {
    const r = matrixOf(metric)
    expect(r.keys).toEqual(['A', 'B', 'C'])
    expect(r.periods).toBe(3)
    if (ab === null) expect(r.matrix[0]![1]).toBeNull()
    else expect(r.matrix[0]![1]).toBeCloseTo(ab, 12)
    expect(r.matrix[0]![2]).toBe(ac)
    expect(r.matrix[1]![0]).toBe(r.matrix[0]![1])
    expect([r.matrix[0]![0], r.matrix[1]![1], r.matrix[2]![2]]).toEqual([1, 1, 1])
  })

  it('gives Jaccard 0 and a negative count correlation for series that never meet', () => {
    const apart = [on('A', 1, 5), on('B', 2, 5), on('A', 3, 5)]
    expect(matrixOf('jaccard', apart).matrix[0]![1]).toBe(0)
    expect(matrixOf('count', apart).matrix[0]![1]).toBeLessThan(0)
  })

  it('keeps the 50 series with the most trades and says how many there were', () => {
    const many = Array.from({ length: 120 }, (_, i) => on(`S${String(i).padStart(3, '0')}`, 1 + (i % 5), 1))
    for (let i = 0; i < MAX_SERIES; i++) many.push(on(`S${String(i + 70).padStart(3, '0')}`, 2, 1))
    const r = matrixOf('pl', many)
    expect(r.keys).toHaveLength(MAX_SERIES)
    expect(r.keys[0]).toBe('S070')
    expect(r.total).toBe(120)
    expect(correlationSummary(r, 'Pearson', 'days')).toBe('Pearson · 5 days · 50 / 120')
    expect(correlationSummary(matrixOf('jaccard'), 'Jaccard', 'days')).toBe('Jaccard · 3 days')
  })
})

// Portfolio members as the dashboard scales them: backtests 12 and 7 are both saved as "Trend.html"
// and trade against each other; backtest 3 ("Alpha") is in the portfolio twice, weighted 1 and 2.
const member = (reportId: number, name: string, multiplier: number, profits: number[]) =>
  profits.map((p, i) => scaledTrade(on('EURUSD', i + 1, p), multiplier, name, reportId))
const portfolio = [
  ...member(12, 'Trend.html', 1, [10, -5, 20]),
  ...member(7, 'Trend.html', 1, [-10, 5, -20]),
  ...member(3, 'Alpha', 1, [1, 2, 4]),
  ...member(3, 'Alpha', 2, [1, 2, 4]),
]

describe('portfolio members', () => {
  it('keeps two backtests named alike apart and shows each by its name, the lower id first', () => {
    const r = correlationMatrix(portfolio, none, { dimension: 'backtest', metric: 'pl', period: 'day', basis: 'close' })
    expect(r.labels).toEqual(['Alpha', 'Trend.html', 'Trend.html'])
    const keyOf = (id: number) => correlationSeriesKey(portfolio.find((t) => t.reportId === id)!, 'backtest')
    expect(r.keys).toEqual([keyOf(3), keyOf(7), keyOf(12)])
    // Alpha's two items are one series of three times its trades; the twins mirror each other
    expect(r.matrix[1]![2]).toBeCloseTo(-1, 12)
    expect(r.matrix[0]![2]).toBeCloseTo(-(r.matrix[0]![1] as number), 12)
  })

  it('offers the members when only their backtests tell them apart', () => {
    const twins = portfolio.filter((t) => t.reportId !== 3)
    expect(availableDimensions(twins)).toEqual(['backtest'])
    expect(correctDimension('backtest', availableDimensions(twins))).toBe('backtest')
  })
})

describe('buckets and dimensions', () => {
  it('places a trade closed after midnight by its close or open day', () => {
    const t = trade('buy', Date.UTC(2024, 0, 1, 23, 50), Date.UTC(2024, 0, 2, 0, 10), 1)
    expect(correlationBucketKey(t, 'day', 'close')).toBe('2024-01-02')
    expect(correlationBucketKey(t, 'day', 'open')).toBe('2024-01-01')
    expect(correlationBucketKey(t, 'hour', 'open')).toBe('2024-01-01 23')
  })

  it('corrects the dimension to one that is offered', () => {
    const single = [on('A', 1, 1), { ...on('A', 2, 1), commentOpen: 'x' }, { ...on('A', 3, 1), commentOpen: 'y' }]
    expect(availableDimensions(single)).toEqual(['comment'])
    expect(correctDimension('backtest', availableDimensions(single))).toBe('comment')
    expect(correctDimension('backtest', availableDimensions(trades))).toBe('symbol')
    expect(availableDimensions([on('A', 1, 1)])).toEqual([])
    expect(correctDimension('symbol', ['backtest', 'symbol'])).toBe('symbol')
  })
})

describe('labels and colours', () => {
  it.each([
    ['', '—'],
    ['sixteen chars ok', 'sixteen chars ok'],
    ['a comment of twenty!', 'a comment of t…'],
  ])('%j shows as %j', (name, label) => {
    expect(shortLabel(name)).toBe(label)
  })

  it.each([
    [-0.6, 'rgba(14,165,233,0.6)', 'var(--sky)'],
    [-0.25, 'rgba(14,165,233,0.3)', 'var(--sky)'],
    [0.7, 'rgba(180,35,24,0.585)', 'var(--neg)'],
    [0.4, 'rgba(180,83,9,0.4)', 'var(--amber)'],
    [0.2, 'rgba(6,122,87,0.25)', 'var(--pos)'],
  ])('%s', (v, background, color) => {
    expect(correlationCellStyle(v)).toEqual({ background, color })
  })
})
