// The candidates of one search by weights text, in the order they were stored.
import type { WeightCandidate } from './optimizerRecords'

export type CandidateMemo = Map<string, WeightCandidate>

// The weights as decimal numbers joined by commas: 1,0,0.5.
export function weightsText(weights: number[]): string {
  return weights.join(',')
}

// Best first; the sort is stable, so of equal scores the earlier entry stays first.
export function rankCandidates(list: WeightCandidate[]): WeightCandidate[] {
  return [...list].sort((a, b) => b.score - a.score)
}

// Replaces the memo's entries by its `keep` best, best first.
export function cutMemo(memo: CandidateMemo, keep: number): void {
  const kept = rankCandidates([...memo.values()]).slice(0, keep)
  memo.clear()
  for (const c of kept) memo.set(weightsText(c.weights), c)
}
