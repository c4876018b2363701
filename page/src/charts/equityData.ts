// The arrays the equity chart hands to uPlot: each series strictly ascending in time (the last value
// of a time kept), the equity panel's series joined on one time axis with gaps, and the time
// window that spans every panel. Each is made in steps of a few points, for the chart's work in slices,
// and at once.
import type uPlot from 'uplot'
import { runSteps, sortSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'
import type { EquityResult } from './storedRecon'
import type { BalancePoint } from '../stats/records'
import type { TimeValue } from './equitySeries'

export interface XYSeries {
  xs: number[]
  ys: (number | null)[]
}

export interface TimeWindow {
  min: number
  max: number
}

export type EquitySeriesKind = 'balance' | 'member' | 'equity'

export interface EquitySeriesSpec {
  kind: EquitySeriesKind
  // a member curve's name and colour; the balance and equity colours come from the theme
  name: string
  color: string
}

export interface ShownMember {
  name: string
  color: string
  curve: BalancePoint[]
}

export interface EquityViewInput {
  curve: BalancePoint[]
  recon: EquityResult | null
  // the members not hidden, drawn while the balance is
  members: ShownMember[]
  drawdown: TimeValue[]
  volume: TimeValue[]
}

export interface EquityView {
  // the equity panel's series joined on one axis, in the order of their specs
  equity: uPlot.AlignedData
  // each series on its own times, for the tooltip, in the same order
  own: XYSeries[]
  drawdown: XYSeries | null
  volume: XYSeries | null
  // the balance curve for the zoom slider
  slider: XYSeries
  full: TimeWindow | null
}

const HALF_DAY_MS = 43_200_000

// Sorted by time (stably, when the input was not), one entry per time: the last one given for it.
function* ascendingBySteps<T>(
  items: readonly T[],
  time: (item: T) => number,
  value: (item: T) => number | null,
): Generator<void, XYSeries, void> {
  let sorted = true
  let counted = 0
  for (let i = 1; i < items.length && sorted; i++) {
    sorted = time(items[i]) >= time(items[i - 1])
    if (stepEnds(counted++)) yield
  }
  const list = sorted ? items : yield* sortSteps(items, (a, b) => time(a) - time(b))
  const xs: number[] = []
  const ys: (number | null)[] = []
  counted = 0
  for (const item of list) {
    const t = time(item)
    if (xs.length > 0 && xs[xs.length - 1] === t) ys[ys.length - 1] = value(item)
    else {
      xs.push(t)
      ys.push(value(item))
    }
    if (stepEnds(counted++)) yield
  }
  return { xs, ys }
}

// The starting point (the deposit) first, a millisecond before the first close when it shares that
// close's time; then one point per time, the last balance given for it.
export function curveSeries(curve: readonly BalancePoint[]): XYSeries {
  return runSteps(curveSeriesSteps(curve))
}

function* curveSeriesSteps(curve: readonly BalancePoint[]): Generator<void, XYSeries, void> {
  if (curve.length === 0) return { xs: [], ys: [] }
  const start = curve[0]
  const after = yield* ascendingBySteps(
    curve.slice(1),
    (p) => p.timeMs,
    (p) => p.balance,
  )
  const first = after.xs.length > 0 ? Math.min(start.timeMs, after.xs[0] - 1) : start.timeMs
  after.xs.unshift(first)
  after.ys.unshift(start.balance)
  return after
}

export function timeValueSeries(points: readonly TimeValue[]): XYSeries {
  return runSteps(timeValueSeriesSteps(points))
}

function timeValueSeriesSteps(points: readonly TimeValue[]): Generator<void, XYSeries, void> {
  return ascendingBySteps(
    points,
    (p) => p.timeMs,
    (p) => p.value,
  )
}

// The time and equity of each [t_ms, equity, low] point; the low is not drawn.
export function reconSeries(recon: EquityResult): XYSeries {
  return runSteps(reconSeriesSteps(recon))
}

function reconSeriesSteps(recon: EquityResult): Generator<void, XYSeries, void> {
  return ascendingBySteps(
    recon.points,
    (p) => p[0],
    (p) => p[1],
  )
}

// One ascending time axis holding every series' times, merged in one pass over the sorted series;
// a series is null where it has no point.
export function alignSeries(series: readonly XYSeries[]): uPlot.AlignedData {
  return runSteps(alignSeriesSteps(series))
}

function* alignSeriesSteps(series: readonly XYSeries[]): Generator<void, uPlot.AlignedData, void> {
  const at = series.map(() => 0)
  const axis: number[] = []
  const columns = series.map(() => [] as (number | null)[])
  let counted = 0
  for (;;) {
    let next = Infinity
    for (let k = 0; k < series.length; k++) {
      const s = series[k]
      if (at[k] < s.xs.length && s.xs[at[k]] < next) next = s.xs[at[k]]
    }
    if (next === Infinity) break
    axis.push(next)
    for (let k = 0; k < series.length; k++) {
      const s = series[k]
      if (at[k] < s.xs.length && s.xs[at[k]] === next) {
        columns[k].push(s.ys[at[k]])
        at[k] += 1
      } else columns[k].push(null)
    }
    if (stepEnds(counted++)) yield
  }
  return [axis, ...columns]
}

// Spans every given time; a single time gets half a day on each side.
export function fullWindow(series: readonly (XYSeries | null)[]): TimeWindow | null {
  let min = Infinity
  let max = -Infinity
  for (const s of series) {
    if (!s || s.xs.length === 0) continue
    min = Math.min(min, s.xs[0])
    max = Math.max(max, s.xs[s.xs.length - 1])
  }
  if (min > max) return null
  return min === max ? { min: min - HALF_DAY_MS, max: max + HALF_DAY_MS } : { min, max }
}

// The equity panel's series in drawing order: balance, the members, equity on top.
export function equitySpecs(
  balanceShown: boolean,
  members: readonly Pick<ShownMember, 'name' | 'color'>[],
  equityShown: boolean,
): EquitySeriesSpec[] {
  const specs: EquitySeriesSpec[] = []
  if (balanceShown) {
    specs.push({ kind: 'balance', name: '', color: '' })
    for (const m of members) specs.push({ kind: 'member', name: m.name, color: m.color })
  }
  if (equityShown) specs.push({ kind: 'equity', name: '', color: '' })
  return specs
}

export function equityView(input: EquityViewInput, specs: readonly EquitySeriesSpec[]): EquityView {
  return runSteps(equityViewSteps(input, specs))
}

export function* equityViewSteps(input: EquityViewInput, specs: readonly EquitySeriesSpec[]): Generator<void, EquityView, void> {
  const balance = yield* curveSeriesSteps(input.curve)
  // the member specs are the shown members in their order: two members may share a name
  let member = 0
  const own: XYSeries[] = []
  for (const spec of specs) {
    if (spec.kind === 'balance') own.push(balance)
    else if (spec.kind === 'equity') own.push(input.recon ? yield* reconSeriesSteps(input.recon) : { xs: [], ys: [] })
    else own.push(yield* curveSeriesSteps(input.members[member++]?.curve ?? []))
  }
  const drawdown = input.drawdown.length > 0 ? yield* timeValueSeriesSteps(input.drawdown) : null
  const volume = input.volume.length > 0 ? yield* timeValueSeriesSteps(input.volume) : null
  return {
    equity: yield* alignSeriesSteps(own),
    own,
    drawdown,
    volume,
    slider: balance,
    full: fullWindow([...own, drawdown, volume, balance]),
  }
}
