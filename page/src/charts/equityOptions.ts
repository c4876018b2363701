// uPlot options of the equity chart's panels and its zoom slider, as plain builders over the
// palette, the series to draw and a reader of the shared time window.
import uPlot from 'uplot'
import type { EquitySeriesSpec, TimeWindow } from './equityData'
import { AXIS_HEIGHT, PLOT_LEFT, PLOT_RIGHT } from './equityLayout'
import { withAlpha, type EquityPalette } from './equityPalette'
import type { StagnationArea } from './equitySeries'
import { DAY_MS } from '../stats/calendar'
import { AXIS_LABEL_SPACE, axisTimeLabel } from './equityTooltip'
import type { ChartOptions } from './UPlotChart.vue'

export interface PanelBase {
  palette: EquityPalette
  // one key for every panel of a chart: their cursors move together
  syncKey: string
  // the window shown by every panel; null shows the panel's own data
  window: () => TimeWindow | null
  // only the last panel shows time labels and ticks
  timeAxis: boolean
}

const FONT = '11px system-ui, sans-serif'
const SMALL_FONT = '10px system-ui, sans-serif'

function xAxis(base: PanelBase): uPlot.Axis {
  const line = { show: true, stroke: base.palette.borderStrong, width: 1 }
  if (!base.timeAxis) return { size: 0, values: () => [], ticks: { show: false }, grid: { show: false }, border: line }
  return {
    stroke: base.palette.muted,
    font: FONT,
    size: AXIS_HEIGHT,
    space: AXIS_LABEL_SPACE,
    values: (_u, splits, _axis, _space, incr) => splits.map((v) => axisTimeLabel(v, incr)),
    grid: { show: false },
    ticks: { show: true, stroke: base.palette.borderStrong, width: 1, size: 4 },
    border: line,
  }
}

function yAxis(base: PanelBase): uPlot.Axis {
  return {
    stroke: base.palette.muted,
    font: FONT,
    size: PLOT_LEFT,
    gap: 6,
    grid: { stroke: base.palette.border, width: 1 },
    ticks: { show: false },
    border: { show: false },
  }
}

// The window's ends for every panel alike, whatever the panel's own data spans.
function xScale(base: PanelBase): uPlot.Scale {
  return {
    time: true,
    range: (_u, min, max) => {
      const w = base.window()
      return w ? [w.min, w.max] : [min ?? 0, max ?? 1]
    },
  }
}

// Fits the data with a twentieth of its span on each side; zero need not be inside.
export function fittedRange(min: number | null, max: number | null): uPlot.Range.MinMax {
  if (min === null || max === null) return [0, 1]
  const pad = max > min ? (max - min) * 0.05 : Math.max(1, Math.abs(max) * 0.01)
  return [min - pad, max + pad]
}

// The drawdown panel's top is 0.
export function drawdownRange(min: number | null): uPlot.Range.MinMax {
  return [min !== null && min < 0 ? min * 1.08 : -1, 0]
}

export function volumeRange(max: number | null): uPlot.Range.MinMax {
  return [0, max !== null && max > 0 ? max * 1.1 : 1]
}

function panelFrame(base: PanelBase, yRange: uPlot.Range.Function): ChartOptions {
  return {
    ms: 1,
    tzDate: (ts) => uPlot.tzDate(new Date(ts), 'Etc/UTC'),
    legend: { show: false },
    select: { show: false, left: 0, top: 0, width: 0, height: 0 },
    cursor: {
      sync: { key: base.syncKey, setSeries: false },
      drag: { x: false, y: false, setScale: false },
      points: { show: false },
      y: false,
      bind: { dblclick: () => null },
    },
    padding: [6, PLOT_RIGHT, base.timeAxis ? 0 : 2, 0],
    scales: { x: xScale(base), y: { range: yRange } },
    axes: [xAxis(base), yAxis(base)],
    series: [{}],
  }
}

// The balance fill: the accent colour fading from about a quarter at the top of the panel to none.
function fadingFill(accent: string): uPlot.Series.Fill {
  return (u) => {
    const g = u.ctx.createLinearGradient(0, u.bbox.top, 0, u.bbox.top + u.bbox.height)
    g.addColorStop(0, withAlpha(accent, '40'))
    g.addColorStop(1, withAlpha(accent, '00'))
    return g
  }
}

export function equitySeriesOption(spec: EquitySeriesSpec, palette: EquityPalette): uPlot.Series {
  const line = { points: { show: false }, spanGaps: true }
  if (spec.kind === 'balance') {
    const fillTo: uPlot.Series.FillTo = (u) => u.scales.y.min ?? 0
    return { ...line, label: 'balance', stroke: palette.accent, width: 1.6, fill: fadingFill(palette.accent), fillTo }
  }
  if (spec.kind === 'equity') return { ...line, label: 'equity', stroke: palette.sky, width: 1.1 }
  return { ...line, label: `m:${spec.name}`, stroke: spec.color, width: 1, alpha: 0.8 }
}

// Bands over the panel's full height for each shown stagnation area; the first one carries its label.
export function drawBands(
  u: Pick<uPlot, 'ctx' | 'bbox' | 'valToPos'>,
  bands: readonly StagnationArea[],
  palette: EquityPalette,
  label: (days: number) => string,
): void {
  if (bands.length === 0) return
  const { ctx, bbox } = u
  const ratio = typeof devicePixelRatio === 'number' ? devicePixelRatio : 1
  ctx.save()
  ctx.beginPath()
  ctx.rect(bbox.left, bbox.top, bbox.width, bbox.height)
  ctx.clip()
  ctx.fillStyle = palette.amberSoft
  const spans = bands.map((b) => [u.valToPos(b.fromMs, 'x', true), u.valToPos(b.toMs, 'x', true)])
  for (const [x0, x1] of spans) ctx.fillRect(x0, bbox.top, Math.max(1, x1 - x0), bbox.height)
  ctx.fillStyle = palette.muted
  ctx.font = `${10 * ratio}px system-ui, sans-serif`
  ctx.textAlign = 'left'
  ctx.textBaseline = 'top'
  ctx.fillText(label(Math.round(bands[0].days)), spans[0][0] + 4 * ratio, bbox.top + 4 * ratio)
  ctx.restore()
}

// The bands are read at every draw, so a change of them needs a redraw, not a new chart.
export function equityPanelOption(
  base: PanelBase,
  specs: readonly EquitySeriesSpec[],
  bands: () => readonly StagnationArea[],
  stagLabel: (days: number) => string,
): ChartOptions {
  const frame = panelFrame(base, (_u, min, max) => fittedRange(min, max))
  return {
    ...frame,
    series: [{}, ...specs.map((spec) => equitySeriesOption(spec, base.palette))],
    hooks: { drawAxes: [(u) => drawBands(u, bands(), base.palette, stagLabel)] },
  }
}

export function drawdownPanelOption(base: PanelBase): ChartOptions {
  const frame = panelFrame(base, (_u, min) => drawdownRange(min))
  const area: uPlot.Series = {
    label: 'drawdown',
    stroke: 'transparent',
    width: 0,
    fill: base.palette.negative,
    alpha: 0.55,
    fillTo: 0,
    points: { show: false },
  }
  return { ...frame, series: [{}, area] }
}

export function volumePanelOption(base: PanelBase): ChartOptions {
  const frame = panelFrame(base, (_u, _min, max) => volumeRange(max))
  const bars: uPlot.Series = {
    label: 'volume',
    stroke: 'transparent',
    width: 0,
    fill: base.palette.accent,
    alpha: 0.65,
    paths: uPlot.paths.bars!({ size: [0.6, 6] }),
    points: { show: false },
  }
  return { ...frame, series: [{}, bars] }
}

// The selected window over the whole span: a tinted box, a handle at each end and its dates.
export function drawSliderWindow(
  u: Pick<uPlot, 'ctx' | 'bbox' | 'valToPos'>,
  win: TimeWindow | null,
  full: TimeWindow | null,
  palette: EquityPalette,
): void {
  const { ctx, bbox } = u
  const ratio = typeof devicePixelRatio === 'number' ? devicePixelRatio : 1
  ctx.save()
  ctx.strokeStyle = palette.borderStrong
  ctx.lineWidth = ratio
  ctx.strokeRect(bbox.left, bbox.top, bbox.width, bbox.height)
  const shown = win ?? full
  if (shown) {
    const x0 = u.valToPos(shown.min, 'x', true)
    const x1 = u.valToPos(shown.max, 'x', true)
    ctx.fillStyle = withAlpha(palette.accent, '26')
    ctx.fillRect(x0, bbox.top, x1 - x0, bbox.height)
    ctx.fillStyle = palette.accent
    ctx.fillRect(x0 - ratio, bbox.top, 3 * ratio, bbox.height)
    ctx.fillRect(x1 - 2 * ratio, bbox.top, 3 * ratio, bbox.height)
    ctx.fillStyle = palette.muted
    ctx.font = `${10 * ratio}px system-ui, sans-serif`
    ctx.textBaseline = 'middle'
    const mid = bbox.top + bbox.height / 2
    ctx.textAlign = 'left'
    ctx.fillText(axisTimeLabel(shown.min, DAY_MS), x0 + 5 * ratio, mid)
    ctx.textAlign = 'right'
    ctx.fillText(axisTimeLabel(shown.max, DAY_MS), x1 - 5 * ratio, mid)
  }
  ctx.restore()
}

export function sliderOption(palette: EquityPalette, full: () => TimeWindow | null, win: () => TimeWindow | null): ChartOptions {
  return {
    ms: 1,
    legend: { show: false },
    select: { show: false, left: 0, top: 0, width: 0, height: 0 },
    cursor: { show: false, drag: { x: false, y: false, setScale: false }, bind: { dblclick: () => null } },
    padding: [0, PLOT_RIGHT, 0, PLOT_LEFT],
    scales: {
      x: {
        time: true,
        range: (_u, min, max) => {
          const f = full()
          return f ? [f.min, f.max] : [min ?? 0, max ?? 1]
        },
      },
      y: { range: (_u, min, max) => fittedRange(min, max) },
    },
    axes: [{ show: false }, { show: false }],
    series: [{}, { stroke: withAlpha(palette.muted, '99'), width: 1, points: { show: false }, spanGaps: true }],
    hooks: { draw: [(u) => drawSliderWindow(u, win(), full(), palette)] },
  }
}
