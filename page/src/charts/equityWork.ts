// The equity chart's work over its trades, in steps of a few trades or points: the curves of a trade
// list, the member curves, and what the chart draws of them.
import type { EquityResult } from './storedRecon'
import type { Rescaled } from '../stats/lotRescaling'
import type { BalancePoint, Trade } from '../stats/records'
import { equitySpecs, equityView, equityViewSteps, type EquitySeriesSpec, type EquityView, type ShownMember } from './equityData'
import {
  balanceCurveSteps,
  chartTradesSteps,
  dailyVolumeSteps,
  drawdownSeriesSteps,
  idleCurve,
  memberCurveSteps,
  stagnationAreasSteps,
  tradeMapsSteps,
  type DirectionFilter,
  type DrawdownMode,
  type StagnationArea,
  type TimeSpan,
} from './equitySeries'
import type { PortfolioMember } from './portfolioMember'

export interface CurveArgs {
  trades: Trade[]
  deposit: number
  initialBal: number
  lotNormalize: boolean
  defaultLot: number | null
  direction: DirectionFilter
}

export interface TradeCurves {
  args: CurveArgs
  chartTrades: Trade[]
  maps: Rescaled | null
  // the balance after each trade of the direction; empty without one
  traded: BalancePoint[]
  areas: StagnationArea[]
}

export function noCurves(args: CurveArgs): TradeCurves {
  return { args: { ...args, trades: [] }, chartTrades: [], maps: null, traded: [], areas: [] }
}

export function* tradeCurvesSteps(args: CurveArgs): Generator<void, TradeCurves, void> {
  const maps = yield* tradeMapsSteps(args.trades, args.deposit, args.lotNormalize, args.initialBal, args.defaultLot)
  const chartTrades = yield* chartTradesSteps(args.trades, args.direction)
  const traded = yield* balanceCurveSteps(chartTrades, maps, args.deposit)
  const areas = yield* stagnationAreasSteps(traded)
  return { args, chartTrades, maps, traded, areas }
}

export function* memberCurvesSteps(members: readonly PortfolioMember[]): Generator<void, ShownMember[], void> {
  const curves: ShownMember[] = []
  for (const m of members) curves.push({ name: m.name, color: m.color, curve: yield* memberCurveSteps(m) })
  return curves
}

export interface DrawArgs {
  curves: TradeCurves
  members: readonly ShownMember[]
  hidden: ReadonlySet<string>
  balanceShown: boolean
  // whether the reconstruction's curve is shown
  equityShown: boolean
  recon: EquityResult | null
  drawdownMode: DrawdownMode
  volumeOn: boolean
  span: TimeSpan | null
}

export interface EquityDrawing {
  specs: EquitySeriesSpec[]
  view: EquityView
}

export function* equityDrawingSteps(a: DrawArgs): Generator<void, EquityDrawing, void> {
  const { traded, chartTrades, maps, args } = a.curves
  const curve = traded.length > 0 ? traded : idleCurve(a.span, args.deposit)
  const drawdown = yield* drawdownSeriesSteps(curve, a.drawdownMode)
  const volume = yield* dailyVolumeSteps(chartTrades, maps, a.volumeOn)
  const members = a.members.filter((m) => !a.hidden.has(m.name))
  const specs = equitySpecs(a.balanceShown, members, a.recon !== null && a.equityShown)
  const view = yield* equityViewSteps({ curve, recon: a.recon, members, drawdown, volume }, specs)
  return { specs, view }
}

// The balance alone, without a point.
export function noDrawing(): EquityDrawing {
  const specs = equitySpecs(true, [], false)
  return { specs, view: equityView({ curve: [], recon: null, members: [], drawdown: [], volume: [] }, specs) }
}
