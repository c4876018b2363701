// Measures one weight vector: closed balance, combined equity and average correlation of the active components.
import { centsOf, fromCents, round2 } from '../stats/rounding'
import type { EquityColumns, OptimizerComponent, PreparedOptimization, WeightMetrics } from './optimizerRecords'

// The score given to a ratio whose divisor is 0 while the profit is positive.
const RATIO_CAP = 99

export function roundMetric(x: number): number {
  return Number.isFinite(x) ? round2(x) : 0
}

function roundCorrelation(x: number): number {
  return Number.isFinite(x) ? Math.round(x * 1000) / 1000 + 0 : 0
}

function ratio(net: number, dd: number): number {
  if (dd === 0) return net > 0 ? RATIO_CAP : 0
  return net / dd
}

function percentOf(dd: number, deposit: number): number {
  return deposit > 0 ? (dd / deposit) * 100 : 0
}

interface BalanceFigures {
  trades: number
  net: number
  grossProfit: number
  grossLoss: number
  maxDd: number
}

// The cents columns kept at most hold this many values together; a run's weights come from its grid,
// so a few columns serve every vector it measures.
const MAX_CACHED_CENTS = 4_000_000

// Every trade's money at `weight`, in cents as the statistics count them (`centsOf` of the weighted
// money), in the order of the flat trades. Made once per weight and kept: the search measures the
// same few weights again and again.
function centsAtWeight(prepared: PreparedOptimization, weight: number): Float64Array {
  const { cents } = prepared.scratch
  let column = cents.get(weight)
  if (column) return column
  const { pl } = prepared.flat
  if ((cents.size + 1) * pl.length > MAX_CACHED_CENTS) cents.clear()
  column = new Float64Array(pl.length)
  for (let i = 0; i < pl.length; i++) column[i] = centsOf(pl[i] * weight)
  cents.set(weight, column)
  return column
}

// One pass over all trades; a trade of a component with weight 0 adds exactly 0 everywhere, so the
// loop has no branch on the weight, and the profit and loss sums take their sign without one. The
// money is added in cents as the statistics add it, so a saved variant reads the same figures.
function walkBalance(prepared: PreparedOptimization, weights: Float64Array, deposit: number): BalanceFigures {
  const { comp } = prepared.flat
  const { columns } = prepared.scratch
  for (let c = 0; c < weights.length; c++) columns[c] = centsAtWeight(prepared, weights[c])
  let net = 0
  let grossProfit = 0
  let grossLoss = 0
  let balance = centsOf(deposit)
  let peak = balance
  let maxDd = 0
  for (let i = 0; i < comp.length; i++) {
    const x = columns[comp[i]][i]
    const a = Math.abs(x)
    net += x
    grossProfit += (a + x) * 0.5
    grossLoss += (a - x) * 0.5
    balance += x
    if (balance > peak) peak = balance
    const drop = peak - balance
    if (drop > maxDd) maxDd = drop
  }
  let trades = 0
  const { components } = prepared
  for (let c = 0; c < components.length; c++) if (weights[c] !== 0) trades += components[c].trades.length
  return { trades, net: fromCents(net), grossProfit: fromCents(grossProfit), grossLoss: fromCents(grossLoss), maxDd: fromCents(maxDd) }
}

// Adds the active series into one combined curve starting at the deposit, four at a time (the same order
// of additions as one by one); the last four, padded with a series of zeros, are added while the curve's
// largest drop below its running peak is measured.
function equityDrawdown(prepared: PreparedOptimization, columns: EquityColumns, weights: Float64Array, deposit: number): number {
  const { active, equity: acc, zeros } = prepared.scratch
  const n = columns.length
  const s = columns.series
  let m = 0
  for (let c = 0; c < weights.length; c++) if (weights[c] !== 0) active[m++] = c
  acc.fill(deposit, 0, n)
  let j = 0
  for (; j + 4 < m; j += 4) {
    const s0 = s[active[j]]
    const s1 = s[active[j + 1]]
    const s2 = s[active[j + 2]]
    const s3 = s[active[j + 3]]
    const w0 = weights[active[j]]
    const w1 = weights[active[j + 1]]
    const w2 = weights[active[j + 2]]
    const w3 = weights[active[j + 3]]
    for (let k = 0; k < n; k++) acc[k] = acc[k] + s0[k] * w0 + s1[k] * w1 + s2[k] * w2 + s3[k] * w3
  }
  const s0 = j < m ? s[active[j]] : zeros
  const s1 = j + 1 < m ? s[active[j + 1]] : zeros
  const s2 = j + 2 < m ? s[active[j + 2]] : zeros
  const s3 = j + 3 < m ? s[active[j + 3]] : zeros
  const w0 = j < m ? weights[active[j]] : 0
  const w1 = j + 1 < m ? weights[active[j + 1]] : 0
  const w2 = j + 2 < m ? weights[active[j + 2]] : 0
  const w3 = j + 3 < m ? weights[active[j + 3]] : 0
  let peak = deposit
  let maxDd = 0
  for (let k = 0; k < n; k++) {
    const v = acc[k] + s0[k] * w0 + s1[k] * w1 + s2[k] * w2 + s3[k] * w3
    if (v > peak) peak = v
    const drop = peak - v
    if (drop > maxDd) maxDd = drop
  }
  return maxDd
}

function averageCorrelation(corr: number[][], weights: Float64Array): number | null {
  let sum = 0
  let total = 0
  for (let i = 0; i < weights.length; i++) {
    if (weights[i] === 0) continue
    for (let j = i + 1; j < weights.length; j++) {
      if (weights[j] === 0) continue
      const p = weights[i] * weights[j]
      sum += corr[i][j] * p
      total += p
    }
  }
  return total > 0 ? sum / total : null
}

// The capital a weight vector is measured on: each component's deposit times its weight.
export function variantCapital(components: readonly Pick<OptimizerComponent, 'deposit'>[], weights: ArrayLike<number>): number {
  let deposit = 0
  for (let c = 0; c < components.length; c++) deposit += components[c].deposit * weights[c]
  return deposit
}

// Scores a vector on the down-sampled equity of the search, or on the full series when `full` is set.
export function evaluateWeights(prepared: PreparedOptimization, weights: number[], full = false): WeightMetrics {
  const w = prepared.scratch.weights
  const { components } = prepared
  for (let c = 0; c < components.length; c++) w[c] = weights[c]
  const deposit = variantCapital(components, weights)
  const b = walkBalance(prepared, w, deposit)
  const pf = b.grossLoss > 0 ? b.grossProfit / b.grossLoss : b.grossProfit > 0 ? RATIO_CAP : 0
  const columns = full ? prepared.eqFull : (prepared.eqSearch ?? prepared.eqFull)
  const eqDd = columns ? equityDrawdown(prepared, columns, w, deposit) : null
  const avgCorr = averageCorrelation(prepared.corr, w)
  return {
    netProfit: roundMetric(b.net),
    pf: roundMetric(pf),
    maxDd: roundMetric(b.maxDd),
    maxDdPct: roundMetric(percentOf(b.maxDd, deposit)),
    retDd: roundMetric(ratio(b.net, b.maxDd)),
    eqDd: eqDd === null ? null : roundMetric(eqDd),
    eqDdPct: eqDd === null ? null : roundMetric(percentOf(eqDd, deposit)),
    retEqDd: eqDd === null ? null : roundMetric(ratio(b.net, eqDd)),
    avgCorr: avgCorr === null ? null : roundCorrelation(avgCorr),
    trades: b.trades,
    deposit: roundMetric(deposit),
  }
}
