// Records of the portfolio optimizer: components, their equity, the prepared run, options and results.
import type { Trade } from '../stats/records'

export type OptimizerObjective = 'maxProfit' | 'minBalDd' | 'minEqDd' | 'maxPf' | 'maxRetDd' | 'maxRetEqDd' | 'minCorr'

// The engine reads only `deposit` and each trade's `closeTimeMs` and `profit`.
export interface OptimizerComponent {
  key: string
  label: string
  deposit: number
  trades: Trade[]
  // the backtest the component is of: components of one backtest take its tied closes in the
  // order of its closing deals
  reportId?: number
}

// One result series per component at weight 1 on the time axis `t`, without deposit; null counts as 0.
export interface ComponentEquity {
  t: number[]
  series: (number | null)[][]
}

// The closed trades of every component by close time, one column per field.
export interface ClosedPlColumns {
  comp: Int32Array
  closeMs: Float64Array
  pl: Float64Array
}

// Equity series as typed columns, all of `length` points.
export interface EquityColumns {
  length: number
  series: Float64Array[]
}

export interface EvaluationScratch {
  equity: Float64Array
  zeros: Float64Array
  weights: Float64Array
  active: Int32Array
  // every trade's money in cents at one weight, by weight, made on first use (see `centsAtWeight`)
  cents: Map<number, Float64Array>
  // the cents column of each component's weight in the vector being measured
  columns: Float64Array[]
}

export interface PreparedOptimization {
  components: OptimizerComponent[]
  flat: ClosedPlColumns
  corr: number[][]
  eq: ComponentEquity | null
  // The full series of `eq` for the final ranking and the down-sampled ones for the search.
  eqFull: EquityColumns | null
  eqSearch: EquityColumns | null
  // Working space of one evaluation: the combined equity, a series of zeros, the weights, the active components.
  scratch: EvaluationScratch
}

export interface OptimizerOptions {
  objective: OptimizerObjective
  weightGrid: number[]
  iterations: number
  minTrades: number
  keepTop: number
  // Uniform source in [0, 1) for the random restarts; Math.random when absent.
  random?: () => number
}

export interface WeightMetrics {
  netProfit: number
  pf: number
  maxDd: number
  maxDdPct: number
  retDd: number
  eqDd: number | null
  eqDdPct: number | null
  retEqDd: number | null
  avgCorr: number | null
  trades: number
  deposit: number
}

export interface WeightCandidate {
  weights: number[]
  metrics: WeightMetrics
  score: number
}

export type ProgressReport = (done: number, total: number, best: WeightCandidate | null) => void
