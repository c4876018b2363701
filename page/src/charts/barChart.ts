// Category bar charts on uPlot: one series with a colour per bar, or grouped series side by side.
import type uPlot from 'uplot'
import type { ChartOptions } from './UPlotChart.vue'
import type { ThemePalette } from './chartPalette'

export interface BarSeries {
  name: string
  values: number[]
  // One colour per bar.
  colors: string[]
}

export interface BarSpec {
  labels: string[]
  series: BarSeries[]
  maxWidth: number
  // Share of a category's width left empty between bars.
  gap?: number
  valueText?: (v: number) => string
}

export interface BarLayout {
  left: number
  right: number
  top: number
  bottom: number
  axisFont: number
  valueFont?: number
  rotate?: number
}

export const analysisLayout: Readonly<BarLayout> = Object.freeze({ left: 56, right: 12, top: 14, bottom: 26, axisFont: 10 })

export function byValueSign(values: readonly number[], pos: string, neg: string): string[] {
  return values.map((v) => (v >= 0 ? pos : neg))
}

// Category labels that fit side by side in the plot's width: every k-th one, the others blank, so
// that they never run together (a turned label takes its font's height only).
export function fittingLabels(labels: readonly string[], plotWidth: number, font: number, rotate = 0): string[] {
  const longest = labels.reduce((m, l) => Math.max(m, l.length), 0)
  const room = (rotate ? font * 1.2 : longest * font * 0.62) + 6
  const step = plotWidth > 0 ? Math.max(1, Math.ceil((labels.length * room) / plotWidth)) : 1
  return labels.map((l, i) => (i % step === 0 ? l : ''))
}

export function barData(spec: BarSpec): uPlot.AlignedData {
  return [spec.labels.map((_, i) => i), ...spec.series.map((s) => s.values)]
}

// Where bar i of series s of n sits inside its category: the offset of its centre and its width,
// both as shares of the category width.
export function barSlot(s: number, n: number, gap: number): { offset: number; width: number } {
  const width = (1 - gap) / n
  return { offset: -0.5 + gap / 2 + width * (s + 0.5), width }
}

function drawBars(spec: BarSpec, gap: number) {
  return (u: uPlot) => {
    const ctx = u.ctx
    const n = spec.series.length
    const x0 = u.valToPos(0, 'x', true)
    const x1 = u.valToPos(1, 'x', true)
    const cat = Math.abs(x1 - x0)
    const zero = u.valToPos(0, 'y', true)
    const dpr = globalThis.devicePixelRatio || 1
    ctx.save()
    spec.series.forEach((series, s) => {
      if (u.series[s + 1]?.show === false) return
      const slot = barSlot(s, n, gap)
      const w = Math.min(slot.width * cat, spec.maxWidth * dpr)
      series.values.forEach((v, i) => {
        if (!Number.isFinite(v) || v === 0) return
        const cx = u.valToPos(i + slot.offset, 'x', true)
        const y = u.valToPos(v, 'y', true)
        ctx.fillStyle = series.colors[i] ?? series.colors[0] ?? '#888'
        ctx.fillRect(cx - w / 2, Math.min(y, zero), w, Math.abs(zero - y))
      })
    })
    ctx.restore()
  }
}

export function barChartOption(
  spec: BarSpec,
  palette: ThemePalette,
  layout: BarLayout = analysisLayout,
  plugins: uPlot.Plugin[] = [],
): ChartOptions {
  const gap = spec.gap ?? 0.25
  const n = spec.labels.length
  const font = (size: number) => `${size}px sans-serif`
  return {
    padding: [layout.top, layout.right, 0, 0],
    legend: { show: false },
    cursor: { points: { show: false }, drag: { x: false, y: false } },
    scales: {
      x: { time: false, range: () => [-0.5, Math.max(0.5, n - 0.5)] },
      y: {
        range: (_u, min, max) => {
          const lo = Math.min(0, Number.isFinite(min) ? min : 0)
          const hi = Math.max(0, Number.isFinite(max) ? max : 0)
          return hi === lo ? [0, 1] : [lo, hi + (hi - lo) * 0.05]
        },
      },
    },
    axes: [
      {
        stroke: palette.muted,
        font: font(layout.axisFont),
        size: layout.bottom,
        rotate: layout.rotate ?? 0,
        grid: { show: false },
        ticks: { show: true, stroke: palette.border, width: 1 },
        border: { show: true, stroke: palette.border, width: 1 },
        splits: () => spec.labels.map((_, i) => i),
        values: (u, splits) => {
          const shown = fittingLabels(spec.labels, u.width - layout.left - layout.right, layout.axisFont, layout.rotate)
          return splits.map((i) => shown[i] ?? '')
        },
      },
      {
        stroke: palette.muted,
        font: font(layout.valueFont ?? layout.axisFont),
        size: layout.left,
        grid: { stroke: palette.grid, width: 1 },
        ticks: { show: false },
        values: spec.valueText ? (_u, splits) => splits.map((v) => spec.valueText!(v)) : undefined,
      },
    ],
    series: [{}, ...spec.series.map((s) => ({ label: s.name, stroke: 'transparent', paths: () => null, points: { show: false } }))],
    plugins,
    hooks: { draw: [drawBars(spec, gap)] },
  }
}
