// Final ranking of a search: the kept candidates measured again on the full equity series.
import { yieldToUi } from '../kit/yieldToUi'
import { rankCandidates, type CandidateMemo } from './candidateMemo'
import { evaluateWeights } from './evaluateWeights'
import { objectiveScore } from './objectives'
import type { OptimizerOptions, PreparedOptimization, WeightCandidate } from './optimizerRecords'

const CANDIDATES_PER_TURN = 8

export async function rerankWithFullEquity(
  prepared: PreparedOptimization,
  memo: CandidateMemo,
  options: OptimizerOptions,
  keep: number,
): Promise<WeightCandidate[]> {
  const list = rankCandidates([...memo.values()]).slice(0, keep)
  if (!prepared.eq) return list
  const measured: WeightCandidate[] = []
  for (const c of list) {
    const metrics = evaluateWeights(prepared, c.weights, true)
    measured.push({ weights: c.weights, metrics, score: objectiveScore(metrics, options.objective) })
    if (measured.length % CANDIDATES_PER_TURN === 0) await yieldToUi()
  }
  return rankCandidates(measured)
}
