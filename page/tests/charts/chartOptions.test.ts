import { describe, expect, it } from 'vitest'
import { barChartOption, barData, barSlot, byValueSign, fittingLabels, type BarSpec } from '../../src/charts/barChart'
import { paletteFallbacks } from '../../src/charts/chartPalette'
import { fanChartOption, fanData, fanStepLabel } from '../../src/charts/fanChart'

const spec: BarSpec = {
  labels: ['Mon', 'Tue', 'Wed'],
  series: [
    { name: 'Wins', values: [3, 0, 1], colors: ['g'] },
    { name: 'Losses', values: [1, 2, 0], colors: ['r'] },
  ],
  maxWidth: 16,
}

describe('bar charts', () => {
  it('places grouped bars side by side inside the category', () => {
    expect(barSlot(0, 1, 0.25)).toEqual({ offset: 0, width: 0.75 })
    const left = barSlot(0, 2, 0.2)
    const right = barSlot(1, 2, 0.2)
    expect(left.width).toBeCloseTo(0.4, 12)
    expect(left.offset).toBeCloseTo(-0.2, 12)
    expect(right.offset).toBeCloseTo(0.2, 12)
  })

  it('colours bars by sign and lays the categories along x', () => {
    expect(byValueSign([2, 0, -1], 'p', 'n')).toEqual(['p', 'p', 'n'])
    expect(barData(spec)).toEqual([
      [0, 1, 2],
      [3, 0, 1],
      [1, 2, 0],
    ])
    const o = barChartOption(spec, paletteFallbacks)
    const xAxis = o.axes![0]!
    const values = xAxis.values as (u: unknown, splits: number[]) => string[]
    expect(values({ width: 600 }, [0, 1, 2])).toEqual(['Mon', 'Tue', 'Wed'])
    const range = o.scales!.x!.range as unknown as () => number[]
    expect(range()).toEqual([-0.5, 2.5])
    expect(o.series.map((s) => s.label)).toEqual([undefined, 'Wins', 'Losses'])
    expect(o.padding).toEqual([14, 12, 0, 0])
  })

  it('keeps an empty category list drawable', () => {
    const o = barChartOption({ labels: [], series: [{ name: '', values: [], colors: [] }], maxWidth: 26 }, paletteFallbacks)
    expect((o.scales!.x!.range as unknown as () => number[])()).toEqual([-0.5, 0.5])
  })
})

describe('fan chart', () => {
  it('names the steps and fills between the outer and inner bands', () => {
    expect([0, 1, 25].map(fanStepLabel)).toEqual(['Start', 'T1', 'T25'])
    const data = fanData({ p5: [1, 0.111], p25: [1, 2], p50: [1, 3], p75: [1, 4], p95: [1, 5.555] }, [0, 40])
    expect(data).toEqual([
      [0, 40],
      [1, 0.11],
      [1, 5.56],
      [1, 2],
      [1, 4],
      [1, 3],
    ])
    const o = fanChartOption(1000, paletteFallbacks, (v) => `$${v}`)
    expect(o.bands).toEqual([
      { series: [2, 1], fill: 'rgba(94,106,210,.07)' },
      { series: [4, 3], fill: 'rgba(94,106,210,.16)' },
    ])
    expect(o.series[5]).toMatchObject({ label: 'median', stroke: paletteFallbacks.accent, width: 2.5 })
  })
})

describe('fittingLabels', () => {
  const hours = Array.from({ length: 24 }, (_, h) => `${h}:00`)
  const cases: { name: string; width: number; rotate?: number; every: number }[] = [
    { name: 'a wide plot shows every hour', width: 1200, every: 1 },
    { name: 'a card of a 1024-pixel window shows every fourth hour', width: 240, every: 4 },
    { name: 'a very narrow plot still shows the first hour', width: 20, every: 24 },
    { name: 'turned labels take their height only', width: 480, rotate: -35, every: 1 },
  ]
  for (const c of cases)
    it(c.name, () => {
      const shown = fittingLabels(hours, c.width, 10, c.rotate)
      expect(shown.length).toBe(24)
      expect(shown.map((l, i) => (l ? i : -1)).filter((i) => i >= 0)).toEqual(hours.map((_, i) => i).filter((i) => i % c.every === 0))
    })
})
