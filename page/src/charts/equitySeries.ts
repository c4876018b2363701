// The equity chart's curves as plain data: the trades of a direction, the balance curve with the
// P/L and volume of lot normalisation, stagnation areas, drawdown, daily volume and member curves.
// Each comes in steps of a few trades or points, for the chart's work in slices, and at once.
import { walkBalanceSteps } from '../stats/balancePath'
import { DAY_MS } from '../stats/calendar'
import { byClose, closeOrderSteps } from '../stats/closeOrder'
import { rescaleLotsSteps, rescalingOn, type Rescaled } from '../stats/lotRescaling'
import { round2 } from '../stats/rounding'
import { runSteps, sortSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'
import type { BalancePoint, Trade } from '../stats/records'
import type { PortfolioMember } from './portfolioMember'

export type DirectionFilter = 'both' | 'long' | 'short'
export type DrawdownMode = 'off' | 'usd' | 'pct'
export type StagnationMode = 'off' | 'max' | 'all'

export interface StagnationArea {
  fromMs: number
  toMs: number
  days: number
}

export interface TimeValue {
  timeMs: number
  value: number
}

// The tested dates of the run a chart shows, epoch ms.
export interface TimeSpan {
  fromMs: number
  toMs: number
}

// What a chart without trades draws: the deposit held from the run's first day to its last; nothing
// when the run's dates are unknown.
export function idleCurve(span: TimeSpan | null, deposit: number): BalancePoint[] {
  if (!span) return []
  return [
    { timeMs: span.fromMs, balance: deposit },
    { timeMs: span.toMs, balance: deposit },
  ]
}

export function chartTradesOf(trades: Trade[], direction: DirectionFilter): Trade[] {
  return runSteps(chartTradesSteps(trades, direction))
}

export function* chartTradesSteps(trades: Trade[], direction: DirectionFilter): Generator<void, Trade[], void> {
  if (direction === 'both') return trades
  const type = direction === 'long' ? 'buy' : 'sell'
  const kept: Trade[] = []
  let counted = 0
  for (const t of trades) {
    if (t.type === type) kept.push(t)
    if (stepEnds(counted++)) yield
  }
  return kept
}

// The normalised P/L and volume of every trade, measured over the whole list as the dashboard
// measures it, so a one-direction curve uses the same figures as every other view; null while
// neither lot normalisation nor a fixed lot is set.
export function tradeMaps(
  trades: Trade[],
  deposit: number,
  lotNormalize: boolean,
  initialBal: number,
  defaultLot: number | null,
): Rescaled | null {
  return runSteps(tradeMapsSteps(trades, deposit, lotNormalize, initialBal, defaultLot))
}

export function* tradeMapsSteps(
  trades: Trade[],
  deposit: number,
  lotNormalize: boolean,
  initialBal: number,
  defaultLot: number | null,
): Generator<void, Rescaled | null, void> {
  if (trades.length === 0 || !rescalingOn(lotNormalize, defaultLot)) return null
  const order = yield* closeOrderSteps(trades)
  return yield* rescaleLotsSteps(trades, order, deposit, lotNormalize, initialBal, defaultLot)
}

export function tradePlOf(trade: Trade, maps: Rescaled | null): number {
  return maps?.plMap.get(trade.ticket) ?? trade.profit
}

export function tradeVolumeOf(trade: Trade, maps: Rescaled | null): number {
  return maps?.volMap.get(trade.ticket) ?? trade.volume
}

// (first close, deposit), then the balance after each trade in close order, rounded to cents.
export function balanceCurve(chartTrades: Trade[], maps: Rescaled | null, deposit: number): BalancePoint[] {
  return runSteps(balanceCurveSteps(chartTrades, maps, deposit))
}

export function* balanceCurveSteps(chartTrades: Trade[], maps: Rescaled | null, deposit: number): Generator<void, BalancePoint[], void> {
  if (chartTrades.length === 0) return []
  const results: number[] = []
  let counted = 0
  for (const t of chartTrades) {
    results.push(tradePlOf(t, maps))
    if (stepEnds(counted++)) yield
  }
  const order = yield* closeOrderSteps(chartTrades)
  return (yield* walkBalanceSteps(chartTrades, order, results, deposit)).curve
}

// Stretches without a new balance high of at least one day, the open tail included, longest first
// (equal lengths keep their time order).
export function stagnationAreas(curve: readonly BalancePoint[]): StagnationArea[] {
  return runSteps(stagnationAreasSteps(curve))
}

export function* stagnationAreasSteps(curve: readonly BalancePoint[]): Generator<void, StagnationArea[], void> {
  if (curve.length < 2) return []
  const areas: StagnationArea[] = []
  let peak = curve[0].balance
  let start = curve[0].timeMs
  let counted = 0
  for (const p of curve) {
    if (p.balance > peak) {
      const days = (p.timeMs - start) / DAY_MS
      if (days >= 1) areas.push({ fromMs: start, toMs: p.timeMs, days })
      peak = p.balance
      start = p.timeMs
    }
    if (stepEnds(counted++)) yield
  }
  const last = curve[curve.length - 1].timeMs
  const tail = (last - start) / DAY_MS
  if (tail >= 1) areas.push({ fromMs: start, toMs: last, days: tail })
  return yield* sortSteps(areas, (a, b) => b.days - a.days)
}

// "max": the longest; "all": every area of 14 days or more, else the longest alone.
export function shownStagnationAreas(areas: readonly StagnationArea[], mode: StagnationMode): StagnationArea[] {
  if (mode === 'off' || areas.length === 0) return []
  if (mode === 'max') return [areas[0]]
  const long = areas.filter((a) => a.days >= 14)
  return long.length > 0 ? long : [areas[0]]
}

// Distance below the running peak, as a negative amount or percent of the peak (0 while the peak
// is not above 0).
export function drawdownSeries(curve: readonly BalancePoint[], mode: DrawdownMode): TimeValue[] {
  return runSteps(drawdownSeriesSteps(curve, mode))
}

export function* drawdownSeriesSteps(curve: readonly BalancePoint[], mode: DrawdownMode): Generator<void, TimeValue[], void> {
  if (mode === 'off') return []
  let peak = -Infinity
  const series: TimeValue[] = []
  let counted = 0
  for (const p of curve) {
    peak = Math.max(peak, p.balance)
    const distance = peak - p.balance
    if (mode === 'usd') series.push({ timeMs: p.timeMs, value: -distance + 0 })
    else series.push({ timeMs: p.timeMs, value: peak > 0 ? -((distance / peak) * 100) + 0 : 0 })
    if (stepEnds(counted++)) yield
  }
  return series
}

// The start of the UTC day a time falls in: the time of its daily volume entry.
export function volumeDay(ms: number): number {
  return Math.floor(ms / DAY_MS) * DAY_MS
}

// The volume closed per UTC day, normalised volumes where the maps have them, ascending.
export function dailyVolume(chartTrades: readonly Trade[], maps: Rescaled | null, on: boolean): TimeValue[] {
  return runSteps(dailyVolumeSteps(chartTrades, maps, on))
}

export function* dailyVolumeSteps(chartTrades: readonly Trade[], maps: Rescaled | null, on: boolean): Generator<void, TimeValue[], void> {
  if (!on) return []
  const days = new Map<number, number>()
  let counted = 0
  for (const t of chartTrades) {
    const day = volumeDay(t.closeTimeMs)
    days.set(day, (days.get(day) ?? 0) + tradeVolumeOf(t, maps))
    if (stepEnds(counted++)) yield
  }
  const sorted = yield* sortSteps([...days.entries()], (a, b) => a[0] - b[0])
  const series: TimeValue[] = []
  counted = 0
  for (const [timeMs, sum] of sorted) {
    series.push({ timeMs, value: round2(sum) })
    if (stepEnds(counted++)) yield
  }
  return series
}

// A member's own curve: (first trade's open, deposit), then the running sum of its trades' raw
// profit at each close.
export function memberCurve(member: PortfolioMember): BalancePoint[] {
  return runSteps(memberCurveSteps(member))
}

export function* memberCurveSteps(member: PortfolioMember): Generator<void, BalancePoint[], void> {
  const sorted = yield* sortSteps(member.trades, byClose)
  if (sorted.length === 0) return []
  const curve: BalancePoint[] = [{ timeMs: sorted[0].openTimeMs, balance: member.deposit }]
  let balance = member.deposit
  let counted = 0
  for (const t of sorted) {
    balance += t.profit
    curve.push({ timeMs: t.closeTimeMs, balance })
    if (stepEnds(counted++)) yield
  }
  return curve
}
