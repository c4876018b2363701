// How evenly the profit splits between the first and the second half of the trades in close order, 0 to 100.
import { closeOrderSteps } from './closeOrder'
import type { Trade } from './records'
import { centsOf } from './rounding'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

export function symmetryPct(trades: Trade[]): number {
  return runSteps(symmetryPctSteps(trades))
}

// A step a few trades; `closing` is the trades' close order, where the caller has it.
export function* symmetryPctSteps(trades: Trade[], closing?: readonly number[]): Generator<void, number, void> {
  const n = trades.length
  if (n < 4) return 0
  const half = Math.floor(n / 2)
  let a = 0
  let b = 0
  const order = closing ?? (yield* closeOrderSteps(trades))
  for (let position = 0; position < order.length; position++) {
    const index = order[position]
    if (position < half) a += centsOf(trades[index].profit)
    else b += centsOf(trades[index].profit)
    if (stepEnds(position)) yield
  }
  if (!(a > 0) || !(b > 0)) return 0
  return (Math.min(a, b) / Math.max(a, b)) * 100
}
