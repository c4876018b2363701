// The seven objectives: a score per metrics record, higher is better.
import type { OptimizerObjective, WeightMetrics } from './optimizerRecords'

// A vector that cannot meet its objective: still ranked, behind every vector that can.
const UNMET_SCORE = -1e9

export const objectiveLabelKeys: Record<OptimizerObjective, string> = {
  maxProfit: 'opt.objMaxProfit',
  minBalDd: 'opt.objMinBalDd',
  minEqDd: 'opt.objMinEqDd',
  maxPf: 'opt.objMaxPf',
  maxRetDd: 'opt.objMaxRetDd',
  maxRetEqDd: 'opt.objMaxRetEqDd',
  minCorr: 'opt.objMinCorr',
}

const scores: Record<OptimizerObjective, (m: WeightMetrics) => number> = {
  maxProfit: (m) => (m.deposit > 0 ? m.netProfit / m.deposit : m.netProfit),
  minBalDd: (m) => (m.netProfit > 0 ? 0 - m.maxDdPct : UNMET_SCORE),
  minEqDd: (m) => (m.eqDdPct !== null && m.netProfit > 0 ? 0 - m.eqDdPct : UNMET_SCORE),
  maxPf: (m) => m.pf,
  maxRetDd: (m) => m.retDd,
  maxRetEqDd: (m) => m.retEqDd ?? UNMET_SCORE,
  minCorr: (m) => (m.avgCorr !== null && m.netProfit > 0 ? 0 - m.avgCorr : UNMET_SCORE),
}

export function objectiveScore(metrics: WeightMetrics, objective: OptimizerObjective): number {
  return scores[objective](metrics)
}
