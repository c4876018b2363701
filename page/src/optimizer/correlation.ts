// Daily correlation of the components' closed results, computed once per optimizer run.
import type { OptimizerComponent } from './optimizerRecords'

const DAY_MS = 86_400_000

export function pearsonCorrelation(x: ArrayLike<number>, y: ArrayLike<number>): number {
  const n = x.length
  if (n < 3) return 0
  let mx = 0
  let my = 0
  for (let i = 0; i < n; i++) {
    mx += x[i]
    my += y[i]
  }
  mx /= n
  my /= n
  let cov = 0
  let vx = 0
  let vy = 0
  for (let i = 0; i < n; i++) {
    const dx = x[i] - mx
    const dy = y[i] - my
    cov += dx * dy
    vx += dx * dx
    vy += dy * dy
  }
  const d = Math.sqrt(vx * vy)
  return d > 0 ? cov / d : 0
}

// Each component's profit summed per UTC day, on the days on which any component closed a trade.
function dailyVectors(components: OptimizerComponent[]): Float64Array[] {
  const perComponent = components.map((c) => {
    const days = new Map<number, number>()
    for (const t of c.trades) {
      const day = Math.floor(t.closeTimeMs / DAY_MS)
      days.set(day, (days.get(day) ?? 0) + t.profit)
    }
    return days
  })
  const axis = [...new Set(perComponent.flatMap((days) => [...days.keys()]))].sort((a, b) => a - b)
  return perComponent.map((days) => Float64Array.from(axis, (day) => days.get(day) ?? 0))
}

export function dailyCorrelationMatrix(components: OptimizerComponent[]): number[][] {
  const vectors = dailyVectors(components)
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
