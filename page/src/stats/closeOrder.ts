// Close order: trades by close time; trades closing at the same time in the order of their closing
// deals, and where those tie too, in their given order.
import type { Trade } from './records'
import { keyColumnSteps, keyOrderSteps } from './keyOrder'
import { stepEnds } from './stepSize'

type Closing = Pick<Trade, 'closeTimeMs' | 'closeSeq'>

// Among trades of one list that close at the same time.
export function closingTie(a: Closing, b: Closing): number {
  return (a.closeSeq ?? 0) - (b.closeSeq ?? 0)
}

export function byClose(a: Closing, b: Closing): number {
  return a.closeTimeMs - b.closeTimeMs || closingTie(a, b)
}

// Indices of the trades in close order.
export function closeOrder(trades: readonly Trade[]): number[] {
  return trades.map((_, i) => i).sort((a, b) => byClose(trades[a], trades[b]))
}

// The same order in steps that each read or compare a few trades.
export function* closeOrderSteps(trades: readonly Trade[]): Generator<void, number[], void> {
  const time = yield* keyColumnSteps(trades, (t) => t.closeTimeMs)
  const seq = yield* keyColumnSteps(trades, (t) => t.closeSeq ?? 0)
  const sorted = yield* keyOrderSteps([time, seq], trades.length)
  const order: number[] = []
  for (let k = 0; k < sorted.length; k++) {
    order.push(sorted[k])
    if (stepEnds(k)) yield
  }
  return order
}
