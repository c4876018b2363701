// The Monte Carlo projection: percentile lines over the simulated steps with the 5–95 and 25–75
// areas filled between them and a dashed line at the starting balance.
import type uPlot from 'uplot'
import type { ChartOptions } from './UPlotChart.vue'
import type { ThemePalette } from './chartPalette'
import { round2 } from '../stats/rounding'

export interface FanBands {
  p5: number[]
  p25: number[]
  p50: number[]
  p75: number[]
  p95: number[]
}

export const fanColors = Object.freeze({
  p5: 'rgba(180,35,24,.8)',
  p95: 'rgba(6,122,87,.8)',
  outer: 'rgba(94,106,210,.07)',
  inner: 'rgba(94,106,210,.16)',
})

export function fanStepLabel(k: number): string {
  return k === 0 ? 'Start' : `T${k}`
}

// Series order: x (the step of each point), p5, p95, p25, p75, median.
export function fanData(b: FanBands, steps: readonly number[]): uPlot.AlignedData {
  const r = (v: number[]) => v.map(round2)
  return [[...steps], r(b.p5), r(b.p95), r(b.p25), r(b.p75), r(b.p50)]
}

function depositLine(deposit: number, color: string) {
  return (u: uPlot) => {
    const y = u.valToPos(deposit, 'y', true)
    const ctx = u.ctx
    ctx.save()
    ctx.strokeStyle = color
    ctx.setLineDash([5, 4])
    ctx.lineWidth = 1
    ctx.beginPath()
    ctx.moveTo(u.bbox.left, y)
    ctx.lineTo(u.bbox.left + u.bbox.width, y)
    ctx.stroke()
    ctx.restore()
  }
}

export function fanChartOption(
  deposit: number,
  palette: ThemePalette,
  money: (v: number) => string,
  plugins: uPlot.Plugin[] = [],
): ChartOptions {
  const font = '10px sans-serif'
  const line = (stroke: string, width: number) => ({ stroke, width, points: { show: false } })
  return {
    padding: [16, 20, 0, 0],
    legend: { show: false },
    cursor: { points: { show: false }, drag: { x: false, y: false } },
    scales: { x: { time: false } },
    axes: [
      {
        stroke: palette.muted,
        font,
        size: 30,
        grid: { show: false },
        border: { show: true, stroke: palette.border, width: 1 },
        ticks: { stroke: palette.border, width: 1 },
        values: (_u, splits) => splits.map((v) => (Number.isInteger(v) ? fanStepLabel(v) : '')),
      },
      {
        stroke: palette.muted,
        font,
        size: 70,
        grid: { stroke: palette.grid, width: 1 },
        ticks: { show: false },
        values: (_u, splits) => splits.map(money),
      },
    ],
    series: [
      {},
      { label: 'p5', ...line(fanColors.p5, 1.5) },
      { label: 'p95', ...line(fanColors.p95, 1.5) },
      { label: 'p25', ...line('transparent', 0) },
      { label: 'p75', ...line('transparent', 0) },
      { label: 'median', ...line(palette.accent, 2.5) },
    ],
    bands: [
      { series: [2, 1], fill: fanColors.outer },
      { series: [4, 3], fill: fanColors.inner },
    ],
    plugins,
    hooks: { draw: [depositLine(deposit, palette.border)] },
  }
}
