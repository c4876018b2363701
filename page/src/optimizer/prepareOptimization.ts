// Builds the read-only input of one optimizer run: trades by close time, correlations and equity columns.
import { closingTie } from '../stats/closeOrder'
import type { Trade } from '../stats/records'
import { dailyCorrelationMatrix } from './correlation'
import type {
  ClosedPlColumns,
  ComponentEquity,
  EquityColumns,
  OptimizerComponent,
  PreparedOptimization,
} from './optimizerRecords'

// The search sees at most this many points per equity series; the final ranking sees them all.
const SEARCH_EQUITY_POINTS = 6000

function flattenTrades(components: OptimizerComponent[]): ClosedPlColumns {
  const entries: { comp: number; closeMs: number; trade: Trade; pl: number }[] = []
  components.forEach((c, comp) => {
    for (const t of c.trades) entries.push({ comp, closeMs: t.closeTimeMs, trade: t, pl: t.profit })
  })
  // equal close times: component order, then the component's close order
  entries.sort((a, b) => a.closeMs - b.closeMs || a.comp - b.comp || closingTie(a.trade, b.trade))
  return {
    comp: Int32Array.from(entries, (e) => e.comp),
    closeMs: Float64Array.from(entries, (e) => e.closeMs),
    pl: Float64Array.from(entries, (e) => e.pl),
  }
}

// Every component's series as a typed column as long as the first series; null and missing values count as 0.
function equityColumns(equity: ComponentEquity, count: number): EquityColumns {
  const length = equity.series[0]?.length ?? 0
  const series = Array.from({ length: count }, (_, c) => {
    const source = equity.series[c] ?? []
    return Float64Array.from({ length }, (_, k) => source[k] ?? 0)
  })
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
  const eqFull = equity ? equityColumns(equity, components.length) : null
  return {
    components,
    flat: flattenTrades(components),
    corr: dailyCorrelationMatrix(components),
    eq: equity,
    eqFull,
    eqSearch: eqFull && equity ? downsampleEquity(eqFull, equity.t.length) : null,
    scratch: {
      equity: new Float64Array(eqFull?.length ?? 0),
      zeros: new Float64Array(eqFull?.length ?? 0),
      weights: new Float64Array(components.length),
      active: new Int32Array(components.length),
    },
  }
}
