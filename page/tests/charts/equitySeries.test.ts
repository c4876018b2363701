import { describe, expect, it } from 'vitest'
import {
  balanceCurve,
  chartTradesOf,
  dailyVolume,
  drawdownSeries,
  idleCurve,
  memberCurve,
  shownStagnationAreas,
  stagnationAreas,
  tradeMaps,
  type StagnationArea,
} from '../../src/charts/equitySeries'
import { computeStats } from '../../src/stats/stats'
import type { BalancePoint } from '../../src/stats/records'
import { DAY, trade, utc } from '../fixtures/tradeFactory'

const T0 = utc('2024-01-01')

// A curve from [day offset, balance] pairs.
function curve(points: [number, number][]): BalancePoint[] {
  return points.map(([d, balance]) => ({ timeMs: T0 + d * DAY, balance }))
}

function area(fromDay: number, toDay: number): StagnationArea {
  return { fromMs: T0 + fromDay * DAY, toMs: T0 + toDay * DAY, days: toDay - fromDay }
}

describe('stagnationAreas', () => {
  it.each<[string, [number, number][], StagnationArea[]]>([
    ['fewer than two points give none', [[0, 100]], []],
    ['a balance that never rises gives the open tail', [[0, 100], [3, 90], [5, 95]], [area(0, 5)]],
    ['a tail shorter than a day gives none', [[0, 100], [0.5, 90]], []],
    ['each new high ends a stretch, longest first', [[0, 100], [2, 90], [4, 110], [5, 105], [12, 120], [15, 118]], [area(4, 12), area(0, 4), area(12, 15)]],
    ['an equal balance does not end a stretch', [[0, 100], [3, 100], [6, 101]], [area(0, 6)]],
    ['stretches under a day are left out', [[0, 100], [0.5, 90], [0.9, 101], [3, 102]], [area(0.9, 3)]],
    ['equal lengths keep their time order', [[0, 100], [2, 90], [3, 110], [5, 100], [6, 120]], [area(0, 3), area(3, 6)]],
  ])('%s', (_name, points, expected) => {
    const got = stagnationAreas(curve(points))
    expect(got.map((a) => [a.fromMs, a.toMs])).toEqual(expected.map((a) => [a.fromMs, a.toMs]))
    got.forEach((a, i) => expect(a.days).toBeCloseTo(expected[i].days, 9))
  })
})

describe('shownStagnationAreas', () => {
  const a20 = area(0, 20)
  const a14 = area(30, 44)
  const a139 = { ...area(50, 63.9) }
  const a10 = area(70, 80)
  const a5 = area(90, 95)
  it.each<[string, StagnationArea[], 'off' | 'max' | 'all', StagnationArea[]]>([
    ['off shows none', [a20, a14], 'off', []],
    ['no areas show none', [], 'max', []],
    ['max shows the longest only', [a20, a14, a139], 'max', [a20]],
    ['all shows 14 days and more, not 13.9', [a20, a14, a139], 'all', [a20, a14]],
    ['all with none of 14 days shows the longest alone', [a10, a5], 'all', [a10]],
  ])('%s', (_name, areas, mode, expected) => {
    expect(shownStagnationAreas(areas, mode)).toEqual(expected)
  })
})

describe('drawdownSeries', () => {
  const points = curve([[0, 100], [1, 80], [2, 120], [3, 90]])
  it('is the distance below the running peak in money, never positive', () => {
    expect(drawdownSeries(points, 'usd').map((p) => p.value)).toEqual([0, -20, 0, -30])
  })
  it('is the same in percent of the peak', () => {
    expect(drawdownSeries(points, 'pct').map((p) => p.value)).toEqual([0, -20, 0, -25])
  })
  it('is 0 in percent while the peak is 0 or below', () => {
    expect(drawdownSeries(curve([[0, 0], [1, -50], [2, -20]]), 'pct').map((p) => p.value)).toEqual([0, 0, 0])
    expect(drawdownSeries(curve([[0, 0], [1, -50]]), 'usd').map((p) => p.value)).toEqual([0, -50])
  })
  it('is empty while off', () => {
    expect(drawdownSeries(points, 'off')).toEqual([])
  })
})

describe('dailyVolume', () => {
  const trades = [
    trade({ ticket: 1, volume: 0.1, closeTimeMs: utc('2024-01-02 09:00') }),
    trade({ ticket: 2, volume: 0.25, closeTimeMs: utc('2024-01-02 23:59') }),
    trade({ ticket: 3, volume: 0.3, closeTimeMs: utc('2024-01-01 12:00') }),
  ]
  it('sums the volumes per UTC day of the close, ascending', () => {
    expect(dailyVolume(trades, null, true)).toEqual([
      { timeMs: utc('2024-01-01'), value: 0.3 },
      { timeMs: utc('2024-01-02'), value: 0.35 },
    ])
  })
  it('takes the normalised volume of a trade where there is one', () => {
    const maps = { plMap: new Map(), volMap: new Map([[2, 1]]) }
    expect(dailyVolume(trades, maps, true).map((p) => p.value)).toEqual([0.3, 1.1])
  })
  it('is empty while the panel is off', () => {
    expect(dailyVolume(trades, null, false)).toEqual([])
  })
})

describe('the balance curve of a direction', () => {
  const trades = [
    trade({ ticket: 1, type: 'buy', volume: 1, profit: 100, openTimeMs: T0, closeTimeMs: T0 + DAY }),
    trade({ ticket: 2, type: 'sell', volume: 1, profit: -50, openTimeMs: T0 + DAY, closeTimeMs: T0 + 2 * DAY }),
    trade({ ticket: 3, type: 'buy', volume: 2, profit: 40, openTimeMs: T0 + 2 * DAY, closeTimeMs: T0 + 3 * DAY }),
  ]

  it('keeps the buys for long and the sells for short', () => {
    expect(chartTradesOf(trades, 'both')).toBe(trades)
    expect(chartTradesOf(trades, 'long').map((t) => t.ticket)).toEqual([1, 3])
    expect(chartTradesOf(trades, 'short').map((t) => t.ticket)).toEqual([2])
  })

  it('starts at the deposit on the first close and adds each result', () => {
    expect(balanceCurve(chartTradesOf(trades, 'long'), null, 1000)).toEqual([
      { timeMs: T0 + DAY, balance: 1000 },
      { timeMs: T0 + DAY, balance: 1100 },
      { timeMs: T0 + 3 * DAY, balance: 1140 },
    ])
    expect(balanceCurve([], null, 1000)).toEqual([])
  })

  it('uses the normalisation of all trades, so the long curve adds up to the dashboard long P/L', () => {
    const maps = tradeMaps(trades, 1000, true, 2000, null)
    const all = computeStats(trades, 1000, true, 2000, null)
    expect(maps?.plMap).toEqual(all.normPlMap)
    const long = balanceCurve(chartTradesOf(trades, 'long'), maps, 1000)
    const longPl = [1, 3].reduce((s, k) => s + all.normPlMap.get(k)!, 0)
    expect(long[long.length - 1].balance).toBeCloseTo(1000 + longPl, 2)
  })

  it('has no maps while neither normalisation nor a fixed lot is set', () => {
    expect(tradeMaps(trades, 1000, false, 1000, null)).toBeNull()
    expect(tradeMaps(trades, 1000, false, 1000, 0.5)?.volMap.get(3)).toBe(0.5)
  })
})

describe('memberCurve', () => {
  it('starts at its first trade open with its deposit and adds raw profits in close order', () => {
    const member = {
      name: 'B',
      color: '#f00',
      deposit: 500,
      trades: [
        trade({ ticket: 2, openTimeMs: T0 + 2 * DAY, closeTimeMs: T0 + 4 * DAY, profit: -20 }),
        trade({ ticket: 1, openTimeMs: T0, closeTimeMs: T0 + DAY, profit: 30 }),
      ],
    }
    expect(memberCurve(member)).toEqual([
      { timeMs: T0, balance: 500 },
      { timeMs: T0 + DAY, balance: 530 },
      { timeMs: T0 + 4 * DAY, balance: 510 },
    ])
    expect(memberCurve({ ...member, trades: [] })).toEqual([])
  })
})

describe('idleCurve', () => {
  it('holds the deposit from the run\'s first day to its last', () => {
    expect(idleCurve({ fromMs: T0, toMs: T0 + 365 * DAY }, 10000)).toEqual(curve([[0, 10000], [365, 10000]]))
  })

  it('draws nothing without the run\'s dates', () => {
    expect(idleCurve(null, 10000)).toEqual([])
  })
})
