import { describe, expect, it } from 'vitest'
import { alignSeries, curveSeries, equitySpecs, equityView, fullWindow, reconSeries } from '../../src/charts/equityData'
import type { EquityResult } from '../../src/charts/storedRecon'

function recon(points: EquityResult['points']): EquityResult {
  return { points, bars: 0, max_eq_dd: 0, max_eq_dd_pct: 0, min_equity: 0, quality_pct: 0, bars_covered: 0, bars_expected: 0 }
}

describe('reconSeries', () => {
  it.each<[string, number[], (number | null)[], number[], (number | null)[]]>([
    ['keeps the last value of a repeated time', [1, 2, 2, 2, 3], [10, 20, 21, 22, 30], [1, 2, 3], [10, 22, 30]],
    ['sorts unsorted times stably first', [3, 1, 2, 1], [30, 10, 20, 11], [1, 2, 3], [11, 20, 30]],
    ['keeps gaps as they are', [1, 2], [null, 5], [1, 2], [null, 5]],
    ['gives nothing for nothing', [], [], [], []],
  ])('%s', (_name, xs, ys, wantX, wantY) => {
    expect(reconSeries(recon(xs.map((x, i) => [x, ys[i], null])))).toEqual({ xs: wantX, ys: wantY })
  })
})

describe('curveSeries', () => {
  it.each<[string, [number, number][], number[], number[]]>([
    ['starts at the deposit a millisecond before the first close it shares', [[10, 100], [10, 110], [30, 90]], [9, 10, 30], [100, 110, 90]],
    ['keeps the last balance of a later repeated close', [[10, 100], [10, 110], [30, 90], [30, 95]], [9, 10, 30], [100, 110, 95]],
    ['keeps a start that comes before the first close', [[5, 100], [10, 110]], [5, 10], [100, 110]],
    ['keeps the deposit alone', [[10, 100]], [10], [100]],
    ['gives nothing for nothing', [], [], []],
  ])('%s', (_name, points, xs, ys) => {
    expect(curveSeries(points.map(([timeMs, balance]) => ({ timeMs, balance })))).toEqual({ xs, ys })
  })
})

describe('alignSeries', () => {
  it('joins the series on one ascending axis, null where a series has no point', () => {
    const data = alignSeries([
      { xs: [1, 3, 5], ys: [10, 30, 50] },
      { xs: [2, 3, 6], ys: [200, 300, 600] },
    ])
    expect(data).toEqual([
      [1, 2, 3, 5, 6],
      [10, null, 30, 50, null],
      [null, 200, 300, null, 600],
    ])
  })
})

describe('fullWindow', () => {
  it('spans every series, a single time with half a day each side, nothing for no points', () => {
    expect(fullWindow([{ xs: [5, 9], ys: [1, 1] }, null, { xs: [2, 7], ys: [1, 1] }])).toEqual({ min: 2, max: 9 })
    expect(fullWindow([{ xs: [86_400_000], ys: [1] }])).toEqual({ min: 43_200_000, max: 129_600_000 })
    expect(fullWindow([{ xs: [], ys: [] }, null])).toBeNull()
  })
})

describe('equityView', () => {
  const curve = [
    { timeMs: 10, balance: 100 },
    { timeMs: 10, balance: 110 },
    { timeMs: 30, balance: 90 },
  ]
  const members = [{ name: 'A <b>', color: '#f00', curve: [{ timeMs: 5, balance: 50 }, { timeMs: 20, balance: 60 }] }]

  it('draws balance, members, then equity on top, joined on one axis', () => {
    const specs = equitySpecs(true, members, true)
    expect(specs.map((s) => [s.kind, s.name])).toEqual([['balance', ''], ['member', 'A <b>'], ['equity', '']])
    const view = equityView({ curve, recon: recon([[15, 105, 100], [15, 106, 99], [40, 95, 90]]), members, drawdown: [], volume: [] }, specs)
    expect(view.equity).toEqual([
      [5, 9, 10, 15, 20, 30, 40],
      [null, 100, 110, null, null, 90, null],
      [50, null, null, null, 60, null, null],
      [null, null, null, 106, null, null, 95],
    ])
    expect(view.full).toEqual({ min: 5, max: 40 })
    expect(view.slider).toEqual({ xs: [9, 10, 30], ys: [100, 110, 90] })
  })

  it('leaves out the members and the balance while the balance is hidden, and the equity without one shown', () => {
    expect(equitySpecs(false, members, true).map((s) => s.kind)).toEqual(['equity'])
    expect(equitySpecs(true, members, false).map((s) => s.kind)).toEqual(['balance', 'member'])
  })

  it('draws each member its own curve when two members share a name', () => {
    const twins = [
      { name: 'Trend.html', color: '#0ea5e9', curve: [{ timeMs: 5, balance: 50 }, { timeMs: 20, balance: 60 }] },
      { name: 'Trend.html', color: '#f59e0b', curve: [{ timeMs: 7, balance: 70 }, { timeMs: 25, balance: 40 }] },
    ]
    const specs = equitySpecs(true, twins, false)
    expect(specs.map((s) => [s.kind, s.name, s.color])).toEqual([
      ['balance', '', ''],
      ['member', 'Trend.html', '#0ea5e9'],
      ['member', 'Trend.html', '#f59e0b'],
    ])
    const view = equityView({ curve, recon: null, members: twins, drawdown: [], volume: [] }, specs)
    expect(view.own.slice(1)).toEqual([
      { xs: [5, 20], ys: [50, 60] },
      { xs: [7, 25], ys: [70, 40] },
    ])
  })

  it('puts drawdown and volume apart, each ascending', () => {
    const view = equityView(
      { curve, recon: null, members: [], drawdown: [{ timeMs: 10, value: 0 }, { timeMs: 10, value: -5 }], volume: [{ timeMs: 0, value: 1 }] },
      equitySpecs(true, [], false),
    )
    expect(view.drawdown).toEqual({ xs: [10], ys: [-5] })
    expect(view.volume).toEqual({ xs: [0], ys: [1] })
    expect(view.full).toEqual({ min: 0, max: 30 })
  })
})
