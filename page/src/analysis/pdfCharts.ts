// Chart options of the printable report: the balance curve and the small bar charts, no tooltips.
import uPlot from 'uplot'
import { barChartOption, type BarSpec } from '../charts/barChart'
import { axisTimeLabel } from '../charts/equityTooltip'
import { idleCurve, type TimeSpan } from '../charts/equitySeries'
import type { ChartOptions } from '../charts/UPlotChart.vue'
import { round2 } from '../stats/rounding'
import type { BalancePoint } from '../stats/records'
import { formatGrouped } from '../kit/figureFormat'
import { pdfChartPalette, pdfPalette, printAxisMoney } from './pdfReport'

export const miniLayout = Object.freeze({ left: 44, right: 8, top: 10, bottom: 20, axisFont: 8.5 })

// The report's charts are drawn at this many canvas pixels per page pixel, so they print sharply.
export const PRINT_DENSITY = 2

function thicker<T extends { width?: number } | undefined>(part: T, d: number): T {
  return part ? { ...part, width: (part.width ?? 1) * d } : part
}

// Every length of the options is in canvas pixels: `d` of them to a page pixel. A chart without a
// bar has no value scale to show, so its value axis stays blank.
export function miniBarOption(spec: BarSpec, d = 1): ChartOptions {
  const blank = spec.series.every((s) => s.values.every((v) => v === 0))
  const layout = { left: miniLayout.left * d, right: miniLayout.right * d, top: miniLayout.top * d, bottom: miniLayout.bottom * d, axisFont: miniLayout.axisFont * d }
  const o = barChartOption({ ...spec, maxWidth: spec.maxWidth * d }, pdfChartPalette, layout)
  return {
    ...o,
    cursor: { show: false },
    axes: o.axes!.map((a, i) => ({
      ...a,
      gap: 5 * d,
      space: 30 * d,
      grid: thicker(a.grid, d),
      border: thicker(a.border, d),
      ticks: i === 0 ? { show: false } : a.ticks,
      ...(i === 1 && blank ? { grid: { show: false }, values: (_u: uPlot, splits: number[]) => splits.map(() => '') } : {}),
    })),
  }
}

// The balance curve of the trades; without a trade, the deposit held over the run's dates.
export function printedCurve(points: readonly BalancePoint[], span: TimeSpan | null, deposit: number): readonly BalancePoint[] {
  return points.length > 0 ? points : idleCurve(span, deposit)
}

export function equityCurveData(points: readonly BalancePoint[]): uPlot.AlignedData {
  return [points.map((p) => p.timeMs / 1000), points.map((p) => round2(p.balance))]
}

export function equityCurveOption(deposit: number, d = 1, currency?: string | null): ChartOptions {
  const font = `${9 * d}px sans-serif`
  return {
    padding: [12 * d, 14 * d, 0, 0],
    legend: { show: false },
    cursor: { show: false },
    scales: { x: { time: true } },
    // ticks on UTC days, written in the page's date form
    tzDate: (ts) => uPlot.tzDate(new Date(ts * 1000), 'Etc/UTC'),
    axes: [
      {
        stroke: pdfPalette.muted,
        font,
        size: 26 * d,
        gap: 5 * d,
        space: 64 * d,
        grid: { show: false },
        ticks: { stroke: pdfPalette.border, width: d, size: 10 * d },
        values: (_u, splits, _axis, _space, incr) => splits.map((v) => axisTimeLabel(v * 1000, incr * 1000)),
      },
      {
        stroke: pdfPalette.muted,
        font,
        size: 56 * d,
        gap: 5 * d,
        space: 30 * d,
        grid: { stroke: pdfPalette.grid, width: d },
        ticks: { show: false },
        values: (_u, splits) => splits.map((v) => printAxisMoney(v, currency)),
      },
    ],
    series: [{}, { stroke: pdfPalette.accent, width: 1.6 * d, fill: 'rgba(94,106,210,.06)', points: { show: false } }],
    hooks: {
      draw: [
        (u: uPlot) => {
          const y = u.valToPos(deposit, 'y', true)
          const ctx = u.ctx
          ctx.save()
          ctx.strokeStyle = pdfPalette.border
          ctx.lineWidth = d
          ctx.setLineDash([5 * d, 4 * d])
          ctx.beginPath()
          ctx.moveTo(u.bbox.left, y)
          ctx.lineTo(u.bbox.left + u.bbox.width, y)
          ctx.stroke()
          ctx.restore()
        },
      ],
    },
  }
}
