// Monte Carlo of future trades: every path advances one step at a time, so only the current balance,
// peak, drawdown and ruin of each path are held, plus the five percentile bands at the steps the
// projection draws.
import { yieldToUi } from '../kit/yieldToUi'
import { currencySign, formatGrouped } from '../kit/figureFormat'

export type McMethod = 'bootstrap' | 'parametric'

export interface MonteCarloParams {
  sample: readonly number[]
  deposit: number
  trades: number
  sims: number
  method: McMethod
  ruinPct: number
  target: number | null
  // Steps the bands are taken at (at least this many besides the start); every step without it.
  points?: number
  random?: () => number
}

export interface MonteCarloAnalytics {
  finalBals: Float64Array
  maxDDs: Float64Array
  meanFinal: number
  p5Final: number
  p50Final: number
  p95Final: number
  meanDD: number
  p95DD: number
  probTarget: number | null
  probRuin: number
}

export interface MonteCarloResult {
  // bands[p][i] is the balance of percentile p at step steps[i]
  bands: Record<BandPct, number[]>
  steps: number[]
  nT: number
  nS: number
  method: McMethod
  mean: number
  std: number
  deposit: number
  ruinPct: number
  target: number | null
  analytics: MonteCarloAnalytics
}

export const BAND_PCTS = [5, 25, 50, 75, 95] as const
export type BandPct = (typeof BAND_PCTS)[number]
export const MAX_FUTURE_TRADES = 100_000

export function percentileIndex(p: number, length: number): number {
  return Math.floor((p / 100) * (length - 1))
}

// z from two uniform draws (Box–Muller, cosine branch); a draw of exactly 0 is drawn again.
export function standardNormal(random: () => number): number {
  let u1 = 0
  while (u1 === 0) u1 = random()
  let u2 = 0
  while (u2 === 0) u2 = random()
  return Math.sqrt(-2 * Math.log(u1)) * Math.cos(2 * Math.PI * u2)
}

export interface Histogram {
  middles: number[]
  counts: number[]
}

export function buildHistogram(sorted: ArrayLike<number>, bins: number): Histogram {
  const counts = new Array<number>(bins).fill(0)
  if (sorted.length === 0) return { middles: [], counts: [] }
  const lo = sorted[0]!
  let w = (sorted[sorted.length - 1]! - lo) / bins
  if (w === 0) w = 1
  const middles = Array.from({ length: bins }, (_, i) => lo + i * w + w / 2)
  for (let i = 0; i < sorted.length; i++) counts[Math.min(bins - 1, Math.floor((sorted[i]! - lo) / w))]++
  return { middles, counts }
}

// Whole dollars with grouping and a minus only, no currency sign: "-1,234".
export function formatDollars(x: number): string {
  return formatGrouped(x, 0)
}

// Whole money after the account currency's sign, the minus after it as before: "$-1,234", "€5".
export function dollarsText(x: number, currency?: string | null): string {
  return currencySign(currency) + formatDollars(x)
}

// The sign of the value itself, then the whole money of its magnitude: a small loss is "-$0".
export function signedDollars(x: number, currency?: string | null): string {
  if (!Number.isFinite(x)) return '—'
  return (x < 0 ? '-' : '+') + dollarsText(Math.abs(x), currency)
}

// The colour of a signed amount, decided on the value, as its sign is.
export function dollarClass(x: number): 'pos' | 'neg' {
  return x < 0 ? 'neg' : 'pos'
}

// Puts the k-th smallest of a[lo..hi] at a[k], smaller ones before it (Hoare selection).
function select(a: Float64Array, k: number, lo: number, hi: number): void {
  while (hi > lo) {
    const pivot = a[(lo + hi) >> 1]!
    let i = lo
    let j = hi
    while (i <= j) {
      while (a[i]! < pivot) i++
      while (a[j]! > pivot) j--
      if (i <= j) {
        const t = a[i]!
        a[i] = a[j]!
        a[j] = t
        i++
        j--
      }
    }
    if (k <= j) hi = j
    else if (k >= i) lo = i
    else return
  }
}

// The band values of one step, selected in place over a copy: the median first, then each
// outer percentile inside the half the one before it left, so no range is walked twice whole.
export function pickPercentiles(values: Float64Array, scratch: Float64Array): number[] {
  scratch.set(values)
  const last = values.length - 1
  const k = BAND_PCTS.map((pct) => percentileIndex(pct, values.length))
  select(scratch, k[2]!, 0, last)
  select(scratch, k[1]!, 0, k[2]!)
  select(scratch, k[0]!, 0, k[1]!)
  select(scratch, k[3]!, k[2]!, last)
  select(scratch, k[4]!, k[3]!, last)
  return k.map((i) => scratch[i]!)
}

// 0, nT and evenly spread steps between them: every step when there are no more than `points`.
export function fanSteps(nT: number, points: number): number[] {
  const n = Math.max(1, Math.floor(points))
  if (nT <= n) return Array.from({ length: nT + 1 }, (_, k) => k)
  return Array.from({ length: n + 1 }, (_, i) => Math.round((i * nT) / n))
}

export interface McFields {
  futureTrades: number
  ruinPct: number | null
  target: number | null
}

// Whole trades, the history's count for 0, a negative or a non-number, at most MAX_FUTURE_TRADES;
// ruin outside 1..100 is 50; a target that is not a finite number is none.
export function normalizeFields(f: McFields, historical: number) {
  const n = Number.isFinite(f.futureTrades) ? Math.floor(f.futureTrades) : 0
  const trades = Math.min(MAX_FUTURE_TRADES, n > 0 ? n : historical)
  const ruin = f.ruinPct
  const ruinPct = ruin !== null && Number.isFinite(ruin) && ruin >= 1 && ruin <= 100 ? ruin : 50
  const target = f.target !== null && Number.isFinite(f.target) ? f.target : null
  return { trades, ruinPct, target }
}

export interface MonteCarloRun {
  // Advances up to `steps` trades of every path; true when the run is complete.
  advance(steps: number): boolean
  progress(): number
  result(): MonteCarloResult
}

export function createMonteCarlo(p: MonteCarloParams): MonteCarloRun {
  const random = p.random ?? Math.random
  const a = p.sample.length
  const nS = p.sims
  const nT = p.trades
  const D = p.deposit
  const mean = p.sample.reduce((s, x) => s + x, 0) / a
  const std = Math.sqrt(p.sample.reduce((s, x) => s + (x - mean) ** 2, 0) / a)
  const ruinLevel = D * (1 - p.ruinPct / 100)
  const balance = new Float64Array(nS).fill(D)
  const peak = new Float64Array(nS).fill(D)
  const maxDD = new Float64Array(nS)
  const ruined = new Uint8Array(nS)
  const scratch = new Float64Array(nS)
  const steps = fanSteps(nT, p.points ?? nT)
  const bands = Object.fromEntries(BAND_PCTS.map((pct) => [pct, [] as number[]])) as Record<BandPct, number[]>
  const record = () => {
    const picked = pickPercentiles(balance, scratch)
    BAND_PCTS.forEach((pct, i) => bands[pct].push(picked[i]!))
  }
  record()
  let next = 1
  let done = 0
  const drawn = Float64Array.from(p.sample)
  const increment = p.method === 'bootstrap' ? () => drawn[Math.floor(random() * a)]! : () => mean + std * standardNormal(random)
  // one trade of every path, with its peak, drawdown and ruin
  const step = () => {
    for (let s = 0; s < nS; s++) {
      const b = balance[s]! + increment()
      balance[s] = b
      const pk = peak[s]!
      if (b > pk) peak[s] = b
      else if (pk > 0) {
        const dd = ((pk - b) / pk) * 100
        if (dd > maxDD[s]!) maxDD[s] = dd
      }
      if (b <= ruinLevel) ruined[s] = 1
    }
  }
  return {
    advance(count) {
      const end = Math.min(nT, done + count)
      while (done < end) {
        step()
        done++
        if (done === steps[next]) {
          record()
          next++
        }
      }
      return done >= nT
    },
    progress: () => (nT === 0 ? 100 : Math.round((done / nT) * 100)),
    result() {
      const finalBals = Float64Array.from(balance).sort()
      const maxDDs = Float64Array.from(maxDD).sort()
      const avg = (v: Float64Array) => v.reduce((s, x) => s + x, 0) / v.length
      const pick = (v: Float64Array, pct: number) => v[percentileIndex(pct, v.length)]!
      let ruinedCount = 0
      for (let s = 0; s < nS; s++) ruinedCount += ruined[s]!
      let reached = 0
      if (p.target !== null) for (let s = 0; s < nS; s++) if (finalBals[s]! >= p.target) reached++
      return {
        bands,
        steps,
        nT,
        nS,
        method: p.method,
        mean,
        std,
        deposit: D,
        ruinPct: p.ruinPct,
        target: p.target,
        analytics: {
          finalBals,
          maxDDs,
          meanFinal: avg(finalBals),
          p5Final: pick(finalBals, 5),
          p50Final: pick(finalBals, 50),
          p95Final: pick(finalBals, 95),
          meanDD: avg(maxDDs),
          p95DD: pick(maxDDs, 95),
          probTarget: p.target === null ? null : (reached / nS) * 100,
          probRuin: (ruinedCount / nS) * 100,
        },
      }
    },
  }
}

export const MAX_RUNS_A_SLICE = 100

export function runMonteCarlo(p: MonteCarloParams): MonteCarloResult {
  const run = createMonteCarlo(p)
  run.advance(p.trades)
  return run.result()
}

// Runs in slices of `sliceOps` path steps each, more of them while a slice is under `budgetMs` (at
// most MAX_RUNS_A_SLICE of them, whatever the clock says), giving the page a turn between slices.
// Answers null when `stopped` turns true before the end.
export async function runMonteCarloInSlices(
  p: MonteCarloParams,
  onProgress: (pct: number) => void,
  stopped: () => boolean,
  sliceOps = 10_000,
  budgetMs = 12,
): Promise<MonteCarloResult | null> {
  const run = createMonteCarlo(p)
  const steps = Math.max(1, Math.floor(sliceOps / Math.max(1, p.sims)))
  for (;;) {
    const start = performance.now()
    let complete = run.advance(steps)
    for (let runs = 1; !complete && runs < MAX_RUNS_A_SLICE && performance.now() - start < budgetMs; runs++) {
      complete = run.advance(steps)
    }
    onProgress(run.progress())
    if (stopped()) return null
    await yieldToUi()
    if (stopped()) return null
    if (complete) return run.result()
  }
}
