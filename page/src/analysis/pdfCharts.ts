// Chart options of the printable report: the balance curve and the small bar charts, no tooltips.
import type uPlot from 'uplot'
import { barChartOption, type BarSpec } from '../charts/barChart'
import type { ChartOptions } from '../charts/UPlotChart.vue'
import { round2 } from '../stats/rounding'
import type { BalancePoint } from '../stats/records'
import { pdfChartPalette, pdfPalette } from './pdfReport'

export const miniLayout = Object.freeze({ left: 44, right: 8, top: 10, bottom: 20, axisFont: 8.5 })

export function miniBarOption(spec: BarSpec): ChartOptions {
  const o = barChartOption(spec, pdfChartPalette, miniLayout)
  return { ...o, cursor: { show: false }, axes: o.axes!.map((a, i) => (i === 0 ? { ...a, ticks: { show: false } } : a)) }
}

export function equityCurveData(points: readonly BalancePoint[]): uPlot.AlignedData {
  return [points.map((p) => p.timeMs / 1000), points.map((p) => round2(p.balance))]
}

export function equityCurveOption(deposit: number): ChartOptions {
  const font = '9px sans-serif'
  return {
    padding: [12, 14, 0, 0],
    legend: { show: false },
    cursor: { show: false },
    scales: { x: { time: true } },
    axes: [
      { stroke: pdfPalette.muted, font, size: 26, grid: { show: false }, ticks: { stroke: pdfPalette.border } },
      {
        stroke: pdfPalette.muted,
        font,
        size: 56,
        grid: { stroke: pdfPalette.grid },
        ticks: { show: false },
        values: (_u, splits) => splits.map((v) => '$' + Math.round(v).toLocaleString('en-US')),
      },
    ],
    series: [{}, { stroke: pdfPalette.accent, width: 1.6, fill: 'rgba(94,106,210,.06)', points: { show: false } }],
    hooks: {
      draw: [
        (u: uPlot) => {
          const y = u.valToPos(deposit, 'y', true)
          const ctx = u.ctx
          ctx.save()
          ctx.strokeStyle = pdfPalette.border
          ctx.setLineDash([5, 4])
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
