import './uplotEnv'
import { afterEach, describe, expect, it } from 'vitest'
import type uPlot from 'uplot'
import {
  drawBands,
  drawdownPanelOption,
  drawdownRange,
  drawSliderWindow,
  equityPanelOption,
  fittedRange,
  volumePanelOption,
  volumeRange,
  type PanelBase,
} from '../../src/charts/equityOptions'
import { readEquityPalette, withAlpha, type EquityPalette } from '../../src/charts/equityPalette'

const palette: EquityPalette = {
  accent: '#5e6ad2',
  borderStrong: '#222',
  surface: '#111',
  text: '#eee',
  muted: '#888',
  border: '#333',
  negative: '#ef4444',
  amberSoft: '#fef3c7',
  sky: '#0ea5e9',
}

function base(timeAxis: boolean, window: { min: number; max: number } | null = null): PanelBase {
  return { palette, syncKey: 'k1', window: () => window, timeAxis }
}

// A canvas context that records what was drawn.
function recorder() {
  const calls: [string, ...unknown[]][] = []
  const style: Record<string, unknown> = {}
  const ctx = new Proxy(style, {
    get(target, key: string) {
      if (key in target) return target[key]
      return (...args: unknown[]) => {
        calls.push([key, ...args])
        if (key === 'createLinearGradient') return { addColorStop: (at: number, c: string) => calls.push(['stop', at, c]) }
      }
    },
    set(target, key: string, value) {
      target[key] = value
      calls.push([`set ${key}`, value])
      return true
    },
  })
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls }
}

function fakePlot(ctx: CanvasRenderingContext2D) {
  return {
    ctx,
    bbox: { left: 0, top: 10, width: 1000, height: 200 },
    valToPos: (v: number) => v / 10,
    scales: { y: { min: -5 } },
  } as unknown as uPlot
}

describe('the equity panel', () => {
  const specs = [
    { kind: 'balance' as const, name: '', color: '' },
    { kind: 'member' as const, name: 'A', color: '#f00' },
    { kind: 'equity' as const, name: '', color: '' },
  ]

  it('draws balance, members and equity in the theme colours and widths, without markers', () => {
    const o = equityPanelOption(base(true), specs, () => [], (n) => `${n} d`)
    const series = o.series.slice(1)
    expect(series.map((s) => [s.label, s.stroke, s.width, s.alpha])).toEqual([
      ['balance', '#5e6ad2', 1.6, undefined],
      ['m:A', '#f00', 1, 0.8],
      ['equity', '#0ea5e9', 1.1, undefined],
    ])
    expect(series.every((s) => s.points?.show === false && s.spanGaps === true)).toBe(true)
  })

  it('fills the balance down to the axis, fading from alpha 40 to 00', () => {
    const o = equityPanelOption(base(true), specs, () => [], (n) => `${n} d`)
    const { ctx, calls } = recorder()
    const u = fakePlot(ctx)
    const fill = o.series[1].fill as (u: uPlot, i: number) => unknown
    fill(u, 1)
    expect(calls.filter((c) => c[0] === 'stop')).toEqual([
      ['stop', 0, '#5e6ad240'],
      ['stop', 1, '#5e6ad200'],
    ])
    expect((o.series[1].fillTo as (u: uPlot) => number)(u)).toBe(-5)
  })

  it('shares the cursor and the window, zooms only through the chart, and labels time only under the last panel', () => {
    const w = { min: 5, max: 9 }
    const last = equityPanelOption(base(true, w), specs, () => [], String)
    const above = drawdownPanelOption(base(false, w))
    expect(last.cursor?.sync?.key).toBe('k1')
    expect(last.cursor?.drag).toEqual({ x: false, y: false, setScale: false })
    const range = last.scales!.x.range as (u: uPlot, min: number, max: number) => [number, number]
    expect(range({} as uPlot, 0, 100)).toEqual([5, 9])
    expect(last.axes![0].size).toBe(24)
    expect(last.axes![0].grid?.show).toBe(false)
    expect(above.axes![0].size).toBe(0)
    expect(above.axes![0].border).toEqual({ show: true, stroke: '#222', width: 1 })
    expect(last.axes![1]).toMatchObject({ stroke: '#888', size: 70, grid: { stroke: '#333', width: 1 }, border: { show: false } })
  })

  it('writes the time axis in the page date form, its ticks far enough apart for a whole date', () => {
    const axis = equityPanelOption(base(true), specs, () => [], String).axes![0]
    const values = axis.values as (u: uPlot, splits: number[], i: number, space: number, incr: number) => string[]
    const day = Date.UTC(2026, 2, 1)
    expect(values({} as uPlot, [day, day + 86_400_000], 0, 0, 86_400_000)).toEqual(['2026-03-01', '2026-03-02'])
    // ten characters of the 11 px axis font
    expect(axis.space).toBeGreaterThanOrEqual(10 * 6.6)
  })

  it('shows a panel its own data while no window is set', () => {
    const o = volumePanelOption(base(true))
    expect((o.scales!.x.range as unknown as (u: uPlot, a: number, b: number) => number[])({} as uPlot, 3, 7)).toEqual([3, 7])
  })
})

describe('the drawdown and volume panels', () => {
  it('draws drawdown as an area without a line, at 55 % of the negative colour', () => {
    const s = drawdownPanelOption(base(false)).series[1]
    expect([s.fill, s.alpha, s.width, s.fillTo]).toEqual(['#ef4444', 0.55, 0, 0])
  })

  it('draws volume as accent bars at 65 %', () => {
    const s = volumePanelOption(base(true)).series[1]
    expect([s.fill, s.alpha]).toEqual(['#5e6ad2', 0.65])
    expect(typeof s.paths).toBe('function')
  })

  it.each<[string, [number, number], [number, number]]>([
    ['fits data without zero', fittedRange(1000, 1200) as [number, number], [990, 1210]],
    ['pads a flat line', fittedRange(500, 500) as [number, number], [495, 505]],
    ['tops drawdown at 0', drawdownRange(-50) as [number, number], [-54, 0]],
    ['gives a flat drawdown room below 0', drawdownRange(0) as [number, number], [-1, 0]],
    ['starts volume at 0', volumeRange(10) as [number, number], [0, 11]],
  ])('%s', (_name, got, want) => {
    expect(got[0]).toBeCloseTo(want[0], 9)
    expect(got[1]).toBeCloseTo(want[1], 9)
  })
})

describe('drawBands', () => {
  it('fills one band per area over the panel height and labels the first one only', () => {
    const { ctx, calls } = recorder()
    const bands = [
      { fromMs: 1000, toMs: 3000, days: 20.4 },
      { fromMs: 5000, toMs: 6000, days: 14 },
    ]
    drawBands(fakePlot(ctx), bands, palette, (n) => `Max stagnation: ${n} d`)
    expect(calls.filter((c) => c[0] === 'fillRect')).toEqual([
      ['fillRect', 100, 10, 200, 200],
      ['fillRect', 500, 10, 100, 200],
    ])
    expect(calls.filter((c) => c[0] === 'fillText').map((c) => c[1])).toEqual(['Max stagnation: 20 d'])
    expect(calls).toContainEqual(['set textAlign', 'left'])
    expect(calls).toContainEqual(['set fillStyle', '#fef3c7'])
  })

  it('draws nothing without bands', () => {
    const { ctx, calls } = recorder()
    drawBands(fakePlot(ctx), [], palette, String)
    expect(calls).toEqual([])
  })
})

describe('drawSliderWindow', () => {
  it('tints the chosen window in the accent colour at alpha 26 and writes its dates', () => {
    const { ctx, calls } = recorder()
    drawSliderWindow(fakePlot(ctx), { min: 86_400_000, max: 2 * 86_400_000 }, { min: 0, max: 3 * 86_400_000 }, palette)
    expect(calls).toContainEqual(['set fillStyle', '#5e6ad226'])
    expect(calls.filter((c) => c[0] === 'fillText').map((c) => c[1])).toEqual(['1970-01-02', '1970-01-03'])
  })
})

describe('the palette', () => {
  afterEach(() => document.documentElement.removeAttribute('style'))

  it('reads each style variable, with its fallback when empty', () => {
    document.documentElement.style.setProperty('--accent', ' #7c84ff ')
    const p = readEquityPalette()
    expect(p.accent).toBe('#7c84ff')
    expect(p.amberSoft).toBe('rgba(245,158,11,0.16)')
    expect(p.sky).toBe('#0ea5e9')
  })

  it.each<[string, string]>([
    ['#5e6ad2', '#5e6ad240'],
    ['#abc', '#aabbcc40'],
    ['rgb(1,2,3)', 'rgb(1,2,3)'],
    ['#11181c14', '#11181c14'],
  ])('withAlpha of %s', (color, want) => expect(withAlpha(color, '40')).toBe(want))
})
