// Builds the read-only input of one optimizer run: trades by close time, correlations and equity columns.
import { listsCloseOrderSteps } from '../stats/closeOrder'
import { runSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'
import { dailyCorrelationMatrixSteps } from './correlation'
import type {
  ClosedPlColumns,
  ComponentEquity,
  EquityColumns,
  OptimizerComponent,
  PreparedOptimization,
} from './optimizerRecords'

// The search sees at most this many points per equity series; the final ranking sees them all.
const SEARCH_EQUITY_POINTS = 6000

// A step a few trades. The trades' positions are sorted by keys held in typed columns
// (`listsCloseOrderSteps`), so that no record is made per trade.
function* flattenTradesSteps(components: OptimizerComponent[]): Generator<void, ClosedPlColumns, void> {
  const n = components.reduce((sum, c) => sum + c.trades.length, 0)
  const comp = new Int32Array(n)
  const closeMs = new Float64Array(n)
  const pl = new Float64Array(n)
  let at = 0
  for (const [index, c] of components.entries()) {
    for (const t of c.trades) {
      comp[at] = index
      closeMs[at] = t.closeTimeMs
      pl[at] = t.profit
      if (stepEnds(at++)) yield
    }
  }
  const order = yield* listsCloseOrderSteps(components.map((c) => ({ backtest: c.reportId, trades: c.trades })))
  const sorted: ClosedPlColumns = { comp: new Int32Array(n), closeMs: new Float64Array(n), pl: new Float64Array(n) }
  for (let k = 0; k < n; k++) {
    const i = order[k]
    sorted.comp[k] = comp[i]
    sorted.closeMs[k] = closeMs[i]
    sorted.pl[k] = pl[i]
    if (stepEnds(k)) yield
  }
  return sorted
}

// Points copied in one step of the equity columns.
const POINTS_A_STEP = 256

// Every component's series as a typed column as long as the first series; null and missing values count as 0.
function* equityColumnsSteps(equity: ComponentEquity, count: number): Generator<void, EquityColumns, void> {
  const length = equity.series[0]?.length ?? 0
  const series: Float64Array[] = []
  for (let c = 0; c < count; c++) {
    const source = equity.series[c] ?? []
    const column = new Float64Array(length)
    for (let k = 0; k < length; k++) {
      column[k] = source[k] ?? 0
      if (k % POINTS_A_STEP === 0) yield
    }
    series.push(column)
  }
  return { length, series }
}

// Keeps the points whose index is a multiple of the step that brings the axis to at most 6000 points.
function downsampleEquity(columns: EquityColumns, times: number): EquityColumns {
  const step = Math.max(1, Math.ceil(times / SEARCH_EQUITY_POINTS))
  if (step === 1) return columns
  const length = Math.ceil(columns.length / step)
  const series = columns.series.map((s) => Float64Array.from({ length }, (_, k) => s[k * step]))
  return { length, series }
}

export function prepareOptimization(
  components: OptimizerComponent[],
  equity: ComponentEquity | null,
): PreparedOptimization {
  return runSteps(prepareOptimizationSteps(components, equity))
}

// prepareOptimization in steps that each read a trade or a few points.
export function* prepareOptimizationSteps(
  components: OptimizerComponent[],
  equity: ComponentEquity | null,
): Generator<void, PreparedOptimization, void> {
  const eqFull = equity ? yield* equityColumnsSteps(equity, components.length) : null
  const flat = yield* flattenTradesSteps(components)
  const corr = yield* dailyCorrelationMatrixSteps(components)
  return {
    components,
    flat,
    corr,
    eq: equity,
    eqFull,
    eqSearch: eqFull && equity ? downsampleEquity(eqFull, equity.t.length) : null,
    scratch: {
      equity: new Float64Array(eqFull?.length ?? 0),
      zeros: new Float64Array(eqFull?.length ?? 0),
      weights: new Float64Array(components.length),
      active: new Int32Array(components.length),
      cents: new Map(),
      columns: new Array<Float64Array>(components.length),
    },
  }
}
