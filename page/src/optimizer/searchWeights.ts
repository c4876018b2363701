// Searches the weight vectors of a prepared run: every subset of up to 14 components, otherwise random
// restarts with coordinate hill-climbing. Runs in slices that give the page a turn after each progress report.
import { cutMemo, weightsText, type CandidateMemo } from './candidateMemo'
import { evaluateWeights } from './evaluateWeights'
import { objectiveScore } from './objectives'
import type { OptimizerOptions, PreparedOptimization, ProgressReport, WeightCandidate } from './optimizerRecords'
import { yieldToUi } from '../kit/yieldToUi'
import { rerankWithFullEquity } from './rerankWithFullEquity'

// The most variants a search keeps.
export const MAX_KEEP = 200
const MAX_SUBSET_COMPONENTS = 14
const PROGRESS_MS = 80

// Clamped to 1..200; infinity keeps 200, any other count that is not a number keeps 1.
export function keepCount(keepTop: number): number {
  if (Number.isNaN(keepTop)) return 1
  return Math.min(Math.max(1, keepTop), MAX_KEEP)
}

function isSubsetGrid(grid: number[]): boolean {
  return grid.length === 2 && grid[0] === 0 && grid[1] === 1
}

// The grid position nearest to weight 1; of equal distances the earlier one.
function startPosition(grid: number[]): number {
  let best = 0
  for (let i = 1; i < grid.length; i++) if (Math.abs(grid[i] - 1) < Math.abs(grid[best] - 1)) best = i
  return best
}

interface SearchState {
  prepared: PreparedOptimization
  options: OptimizerOptions
  memo: CandidateMemo
  keep: number
  memoLimit: number
  best: WeightCandidate | null
  lastReport: number
  onProgress: ProgressReport
}

// Minus infinity for a vector that is no candidate (all weights 0, too few trades); memo hits are not measured again.
function scoreVector(state: SearchState, weights: number[]): number {
  if (weights.every((w) => w === 0)) return -Infinity
  const text = weightsText(weights)
  const known = state.memo.get(text)
  if (known) return known.score
  const metrics = evaluateWeights(state.prepared, weights)
  if (metrics.trades < state.options.minTrades) return -Infinity
  const candidate = { weights: [...weights], metrics, score: objectiveScore(metrics, state.options.objective) }
  state.memo.set(text, candidate)
  if (!state.best || candidate.score > state.best.score) state.best = candidate
  if (state.memo.size > state.memoLimit) cutMemo(state.memo, state.keep)
  return candidate.score
}

async function tick(state: SearchState, done: number, total: number): Promise<void> {
  const now = performance.now()
  if (now - state.lastReport <= PROGRESS_MS) return
  state.lastReport = now
  state.onProgress(done, total, state.best)
  await yieldToUi()
}

async function searchSubsets(state: SearchState, n: number, shouldStop: () => boolean): Promise<void> {
  const total = 2 ** n - 1
  const weights = new Array<number>(n).fill(0)
  for (let mask = 1; mask <= total && !shouldStop(); mask++) {
    for (let i = 0; i < n; i++) weights[i] = mask & (2 ** i) ? 1 : 0
    scoreVector(state, weights)
    await tick(state, mask, total)
  }
}

async function searchRestarts(state: SearchState, n: number, shouldStop: () => boolean): Promise<void> {
  const grid = state.options.weightGrid
  const random = state.options.random ?? Math.random
  const budget = state.options.iterations
  const start = startPosition(grid)
  const pos = new Array<number>(n).fill(start)
  const weights = pos.map((p) => grid[p])
  scoreVector(state, weights)
  let used = 0
  while (used < budget && !shouldStop()) {
    for (let r = 0; r < n; r++) {
      pos[r] = Math.floor(random() * grid.length)
      weights[r] = grid[pos[r]]
    }
    // The climb starts from the score just computed, not from the memo, which may have dropped the vector.
    let current = scoreVector(state, weights)
    used++
    let improved = true
    while (improved && used < budget && !shouldStop()) {
      improved = false
      for (let r = 0; r < n && used < budget; r++) {
        const i = pos[r]
        for (const p of [i - 1, i + 1]) {
          if (p < 0 || p >= grid.length) continue
          const before = pos[r]
          pos[r] = p
          weights[r] = grid[p]
          const score = scoreVector(state, weights)
          used++
          if (score > current) {
            current = score
            improved = true
          } else {
            pos[r] = before
            weights[r] = grid[before]
          }
        }
      }
      await tick(state, used, budget)
    }
    await tick(state, used, budget)
  }
}

export async function searchWeights(
  prepared: PreparedOptimization,
  options: OptimizerOptions,
  onProgress: ProgressReport,
  shouldStop: () => boolean = () => false,
): Promise<WeightCandidate[]> {
  const keep = keepCount(options.keepTop)
  const state: SearchState = {
    prepared,
    options,
    memo: new Map(),
    keep,
    memoLimit: keep * 4 + 50,
    best: null,
    lastReport: performance.now(),
    onProgress,
  }
  const n = prepared.components.length
  if (isSubsetGrid(options.weightGrid) && n <= MAX_SUBSET_COMPONENTS) await searchSubsets(state, n, shouldStop)
  else await searchRestarts(state, n, shouldStop)
  onProgress(0, 0, state.best)
  return rerankWithFullEquity(prepared, state.memo, options, keep)
}
