// Runs of wins and of losses in close order, their sums in cents.
import { centsOf, fromCents } from './rounding'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

export interface StreakSummary {
  longestWins: number
  longestWinsSum: number
  longestLosses: number
  longestLossesSum: number
  avgWins: number
  avgLosses: number
}

interface RunKind {
  length: number
  sum: number
  runs: number[]
  longest: number
  longestSum: number
}

function newKind(): RunKind {
  return { length: 0, sum: 0, runs: [], longest: 0, longestSum: 0 }
}

function endRun(kind: RunKind): void {
  if (kind.length === 0) return
  kind.runs.push(kind.length)
  if (kind.length > kind.longest) {
    kind.longest = kind.length
    kind.longestSum = kind.sum
  }
  kind.length = 0
  kind.sum = 0
}

function mean(values: number[]): number {
  return values.length === 0 ? 0 : values.reduce((a, b) => a + b, 0) / values.length
}

// results are the effective results, order the close order over them.
export function walkStreaks(order: number[], results: number[]): StreakSummary {
  return runSteps(walkStreaksSteps(order, results))
}

// A step a few trades.
export function* walkStreaksSteps(order: number[], results: number[]): Generator<void, StreakSummary, void> {
  const wins = newKind()
  const losses = newKind()
  let counted = 0
  for (const i of order) {
    const p = centsOf(results[i])
    const [ended, extended] = p >= 0 ? [losses, wins] : [wins, losses]
    endRun(ended)
    extended.length += 1
    extended.sum += p
    if (stepEnds(counted++)) yield
  }
  endRun(wins)
  endRun(losses)
  return {
    longestWins: wins.longest,
    longestWinsSum: fromCents(wins.longestSum),
    longestLosses: losses.longest,
    longestLossesSum: fromCents(losses.longestSum),
    avgWins: mean(wins.runs),
    avgLosses: mean(losses.runs),
  }
}
