// Indices of trades sorted by close time; trades closing in the same millisecond keep their given order.
import type { Trade } from './records'
import { sortSteps } from './sortSteps'

function byClose(trades: Trade[]): (a: number, b: number) => number {
  return (a, b) => trades[a].closeTimeMs - trades[b].closeTimeMs
}

export function closeOrder(trades: Trade[]): number[] {
  return trades.map((_, i) => i).sort(byClose(trades))
}

// The same order in steps that each compare a few trades.
export function closeOrderSteps(trades: Trade[]): Generator<void, number[], void> {
  return sortSteps(
    trades.map((_, i) => i),
    byClose(trades),
  )
}
