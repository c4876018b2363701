// The balance path in close order: curve, largest drawdown and longest stagnation. The balance is
// kept in cents, so that a return to the peak is no new high and no drawdown.
import { centsOf, fromCents, round2 } from './rounding'
import type { BalancePoint, Trade } from './records'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

export interface BalancePath {
  curve: BalancePoint[]
  finalBalance: number
  maxDd: number
  stagnationMs: number
}

export function walkBalance(trades: Trade[], order: number[], results: number[], deposit: number): BalancePath {
  return runSteps(walkBalanceSteps(trades, order, results, deposit))
}

// A step a few trades.
export function* walkBalanceSteps(
  trades: Trade[],
  order: number[],
  results: number[],
  deposit: number,
): Generator<void, BalancePath, void> {
  const firstClose = trades[order[0]].closeTimeMs
  const curve: BalancePoint[] = [{ timeMs: firstClose, balance: deposit }]
  let balance = centsOf(deposit)
  let peak = balance
  let peakTime = firstClose
  let maxDd = 0
  let stagnationMs = 0
  let counted = 0
  for (const i of order) {
    const closeTime = trades[i].closeTimeMs
    balance += centsOf(results[i])
    if (balance > peak) {
      stagnationMs = Math.max(stagnationMs, closeTime - peakTime)
      peak = balance
      peakTime = closeTime
    } else {
      maxDd = Math.max(maxDd, peak - balance)
    }
    curve.push({ timeMs: closeTime, balance: round2(fromCents(balance)) })
    if (stepEnds(counted++)) yield
  }
  const lastClose = trades[order[order.length - 1]].closeTimeMs
  stagnationMs = Math.max(stagnationMs, lastClose - peakTime)
  return { curve, finalBalance: fromCents(balance), maxDd: fromCents(maxDd), stagnationMs }
}
