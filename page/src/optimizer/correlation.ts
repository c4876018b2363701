// Daily correlation of the components' closed results, computed once per optimizer run.
import { bucketPearson } from '../analysis/correlation'
import { DAY_MS } from '../stats/calendar'
import { runSteps } from '../stats/sortSteps'
import type { OptimizerComponent } from './optimizerRecords'

// Fewer than three values, or a series without spread, correlate 0.
export function pearsonCorrelation(x: ArrayLike<number>, y: ArrayLike<number>): number {
  if (x.length < 3) return 0
  const r = bucketPearson(x, y)
  return r !== null && Number.isFinite(r) ? r : 0
}

// Each component's profit summed per UTC day, on the days on which any component closed a trade;
// a step a trade.
function* dailyVectorsSteps(components: OptimizerComponent[]): Generator<void, Float64Array[], void> {
  const perComponent: Map<number, number>[] = []
  for (const c of components) {
    const days = new Map<number, number>()
    for (const t of c.trades) {
      const day = Math.floor(t.closeTimeMs / DAY_MS)
      days.set(day, (days.get(day) ?? 0) + t.profit)
      yield
    }
    perComponent.push(days)
  }
  const axis = [...new Set(perComponent.flatMap((days) => [...days.keys()]))].sort((a, b) => a - b)
  return perComponent.map((days) => Float64Array.from(axis, (day) => days.get(day) ?? 0))
}

export function dailyCorrelationMatrix(components: OptimizerComponent[]): number[][] {
  return runSteps(dailyCorrelationMatrixSteps(components))
}

export function* dailyCorrelationMatrixSteps(components: OptimizerComponent[]): Generator<void, number[][], void> {
  const vectors = yield* dailyVectorsSteps(components)
  const n = components.length
  const matrix = Array.from({ length: n }, (_, i) => Array.from({ length: n }, (_, j): number => (i === j ? 1 : 0)))
  for (let i = 0; i < n; i++) {
    for (let j = i + 1; j < n; j++) {
      const r = pearsonCorrelation(vectors[i], vectors[j])
      matrix[i][j] = r
      matrix[j][i] = r
    }
  }
  return matrix
}
